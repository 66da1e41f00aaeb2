// Preloaded into the converter under test, cuts its input short in the middle of a streamed
// conversion: at the first positioned write into a new file named ".penumbrix-*", the file
// named by PENUMBRIX_TEST_CUT is truncated to PENUMBRIX_TEST_CUT_SIZE bytes.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    static bool cut = false;
    char link[64];
    char name[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, name, sizeof name - 1);
    const char* input = std::getenv("PENUMBRIX_TEST_CUT");
    const char* size_text = std::getenv("PENUMBRIX_TEST_CUT_SIZE");
    if (!cut && n > 0 && input != nullptr && size_text != nullptr) {
        name[n] = '\0';
        const char* base = std::strrchr(name, '/');
        if (base != nullptr && std::strncmp(base + 1, ".penumbrix-", 11) == 0) {
            cut = true;
            if (::truncate(input, std::atoll(size_text)) != 0) {
                std::abort();
            }
        }
    }
    using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
    static const auto real = reinterpret_cast<Pwrite>(::dlsym(RTLD_NEXT, "pwrite"));
    return real(fd, data, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
    return pwrite(fd, data, size, offset);
}
