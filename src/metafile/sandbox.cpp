#include "metafile/sandbox.h"

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace {

class Filter {
public:
    Filter() : context_(seccomp_init(SCMP_ACT_ALLOW)) {}
    ~Filter() { seccomp_release(context_); }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // Refuses the call with `error`, always or when the argument comparison holds.
    void refuse(int call, int error) {
        ok_ = ok_ && seccomp_rule_add(context_, SCMP_ACT_ERRNO(error), call, 0) == 0;
    }
    void refuse(int call, int error, scmp_arg_cmp when) {
        ok_ = ok_ && seccomp_rule_add(context_, SCMP_ACT_ERRNO(error), call, 1, when) == 0;
    }
    bool load() { return context_ != nullptr && ok_ && seccomp_load(context_) == 0; }

private:
    scmp_filter_ctx context_;
    bool ok_ = context_ != nullptr;
};

}  // namespace

bool ConfineThisProcess() {
    Filter filter;
    // Opening for anything but reading: each flag a rule, as a rule tests a mask for one value.
    for (const scmp_datum_t flag : {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, O_APPEND}) {
        filter.refuse(SCMP_SYS(open), EACCES, SCMP_A1(SCMP_CMP_MASKED_EQ, flag, flag));
        filter.refuse(SCMP_SYS(openat), EACCES, SCMP_A2(SCMP_CMP_MASKED_EQ, flag, flag));
    }
    filter.refuse(SCMP_SYS(openat2), ENOSYS);  // its flags lie in a structure
    for (const int call : {SCMP_SYS(creat),
                           SCMP_SYS(open_by_handle_at),
                           SCMP_SYS(unlink),
                           SCMP_SYS(unlinkat),
                           SCMP_SYS(rename),
                           SCMP_SYS(renameat),
                           SCMP_SYS(renameat2),
                           SCMP_SYS(mkdir),
                           SCMP_SYS(mkdirat),
                           SCMP_SYS(rmdir),
                           SCMP_SYS(link),
                           SCMP_SYS(linkat),
                           SCMP_SYS(symlink),
                           SCMP_SYS(symlinkat),
                           SCMP_SYS(mknod),
                           SCMP_SYS(mknodat),
                           SCMP_SYS(chmod),
                           SCMP_SYS(fchmodat),
                           SCMP_SYS(chown),
                           SCMP_SYS(lchown),
                           SCMP_SYS(fchownat),
                           SCMP_SYS(truncate),
                           SCMP_SYS(utime),
                           SCMP_SYS(utimes),
                           SCMP_SYS(utimensat),
                           SCMP_SYS(futimesat),
                           SCMP_SYS(socket),
                           SCMP_SYS(socketpair),
                           SCMP_SYS(execve),
                           SCMP_SYS(execveat),
                           SCMP_SYS(fork),
                           SCMP_SYS(vfork),
                           SCMP_SYS(ptrace),
                           SCMP_SYS(process_vm_readv),
                           SCMP_SYS(process_vm_writev),
                           SCMP_SYS(tkill),
                           SCMP_SYS(pidfd_open),
                           SCMP_SYS(pidfd_send_signal)}) {
        filter.refuse(call, EACCES);
    }
    // Threads, but no processes; clone3 hides its flags in a structure, and the C library
    // falls back to clone when it is missing.
    filter.refuse(SCMP_SYS(clone), EACCES, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
    filter.refuse(SCMP_SYS(clone3), ENOSYS);
    // Signals only to itself (a crash raises one).
    const scmp_datum_t self = scmp_datum_t(getpid());
    for (const int call : {SCMP_SYS(kill), SCMP_SYS(tgkill), SCMP_SYS(rt_sigqueueinfo),
                           SCMP_SYS(rt_tgsigqueueinfo)}) {
        filter.refuse(call, EPERM, SCMP_A0(SCMP_CMP_NE, self));
    }
    return filter.load();
}
