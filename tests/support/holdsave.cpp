// Preloaded into a program under test, holds its save at a known point: the flush of a new
// file named ".penumbrix-*", once every byte is written. It says "penumbrix-test: save held"
// on standard error and waits there for a signal, so a test can interrupt the save.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

extern "C" int fsync(int fd) {
    char link[64];
    char name[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, name, sizeof name - 1);
    if (n > 0) {
        name[n] = '\0';
        const char* base = std::strrchr(name, '/');
        if (base != nullptr && std::strncmp(base + 1, ".penumbrix-", 11) == 0) {
            static constexpr char kHeld[] = "penumbrix-test: save held\n";
            [[maybe_unused]] const ssize_t said = ::write(STDERR_FILENO, kHeld, sizeof kHeld - 1);
            for (;;) {
                ::pause();
            }
        }
    }
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}
