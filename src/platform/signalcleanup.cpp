#include "platform/signalcleanup.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// A few unfinished files at once: the programs write one at a time.
constexpr int kSlots = 4;

enum SlotState : int { kFree, kFilling, kHeld, kRemoving };

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX + 1];  // a new file to remove, or empty
    int fd = -1;              // a file written over in place, to get `old` back
    const char* old = nullptr;
    qint64 oldSize = 0;
};

std::array<Slot, kSlots> entries;
static_assert(std::atomic<int>::is_always_lock_free, "the handler must not wait on a lock");

std::atomic<bool> installed{false};
sigset_t handled;

extern "C" void RemoveAndEnd(int signal) {
    const int savedErrno = errno;
    for (Slot& slot : entries) {
        int held = kHeld;
        if (slot.state.compare_exchange_strong(held, kRemoving)) {
            if (slot.fd >= 0) {
                PutBack(slot.fd, slot.old, slot.oldSize);
            } else {
                ::unlink(slot.path);
            }
        }
    }
    // The handler was reset to the default on entry: once it returns, the signal, raised
    // again here and blocked until then, ends the program with its usual status.
    ::raise(signal);
    errno = savedErrno;
}

}  // namespace

void PutBack(int fd, const char* old, qint64 size) {
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, old + done, size_t(size - done), done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += n;
    }
    [[maybe_unused]] const int cut = ::ftruncate(fd, size);
}

void RemoveUnfinishedFilesOn(std::initializer_list<int> numbers) {
    sigemptyset(&handled);
    for (int signal : numbers) {
        sigaddset(&handled, signal);
    }
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    action.sa_mask = handled;  // one handler at a time
    action.sa_flags = SA_RESETHAND;
    for (int signal : numbers) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            ::sigaction(signal, &action, nullptr);
        }
    }
    installed = true;
}

int UnfinishedFile::track(const QByteArray& path, const std::function<int()>& create) {
    sigset_t saved;
    if (installed) {
        ::pthread_sigmask(SIG_BLOCK, &handled, &saved);
    }
    const int fd = create();
    const int createErrno = errno;
    if (fd >= 0) {
        hold(path);
    }
    if (installed) {
        ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }
    errno = createErrno;
    return fd;
}

void UnfinishedFile::hold(const QByteArray& path) {
    if (path.size() > PATH_MAX) {
        return;
    }
    for (int i = 0; i < kSlots; ++i) {
        int free = kFree;
        if (entries[i].state.compare_exchange_strong(free, kFilling)) {
            std::memcpy(entries[i].path, path.constData(), path.size());
            entries[i].path[path.size()] = '\0';
            entries[i].fd = -1;
            entries[i].state.store(kHeld);
            slot_ = i;
            return;
        }
    }
}

void UnfinishedFile::trackOverwrite(int fd, const QByteArray& old) {
    for (int i = 0; i < kSlots; ++i) {
        int free = kFree;
        if (entries[i].state.compare_exchange_strong(free, kFilling)) {
            entries[i].path[0] = '\0';
            entries[i].fd = fd;
            entries[i].old = old.constData();
            entries[i].oldSize = old.size();
            entries[i].state.store(kHeld);
            slot_ = i;
            return;
        }
    }
}

void UnfinishedFile::release() {
    if (slot_ < 0) {
        return;
    }
    int held = kHeld;
    // A handler that already took the slot ends the program; it keeps the slot.
    entries[slot_].state.compare_exchange_strong(held, kFree);
    slot_ = -1;
}
