#include "metafile/childlimits.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// Room beyond the picture for the libraries: fonts, the SVG document, the PNG that libwmf
// writes, the allocator's arenas.
constexpr qint64 kLibraryMemory = qint64(256) << 20;
// FreeType and fontconfig open a font or a cache file at a time while text is drawn, and
// close it again.
constexpr int kFontDescriptors = 4;

bool SetLimit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    return setrlimit(resource, &limit) == 0;
}

// The address space in use now, from the first field of /proc/self/statm (in pages).
qint64 AddressSpaceInUse() {
    std::FILE* statm = std::fopen("/proc/self/statm", "re");
    if (statm == nullptr) {
        return -1;
    }
    long long pages = -1;
    if (std::fscanf(statm, "%lld", &pages) != 1) {
        pages = -1;
    }
    std::fclose(statm);
    return pages < 0 ? -1 : qint64(pages) * sysconf(_SC_PAGE_SIZE);
}

// The highest descriptor open now.
int HighestDescriptor() {
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        return -1;
    }
    const int own = dirfd(folder);
    int highest = STDERR_FILENO;
    while (const dirent* entry = readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (fd != own) {
            highest = std::max(highest, fd);
        }
    }
    closedir(folder);
    return highest;
}

}  // namespace

bool LimitThisProcess(qint64 memoryLimit, int cpuSeconds, CpuTime counted) {
    const qint64 inUse = AddressSpaceInUse();
    const int highest = HighestDescriptor();
    if (inUse < 0 || highest < 0 || memoryLimit < 0 || cpuSeconds <= 0) {
        return false;
    }
    bool ok = SetLimit(RLIMIT_CORE, 0, 0) &&
              SetLimit(RLIMIT_CPU, rlim_t(cpuSeconds),
                       counted == CpuTime::Whole ? rlim_t(cpuSeconds) + 1 : RLIM_INFINITY) &&
              SetLimit(RLIMIT_NOFILE, rlim_t(highest + 1 + kFontDescriptors),
                       rlim_t(highest + 1 + kFontDescriptors));
    if (!kSanitized) {
        const qint64 room = std::min(memoryLimit, std::numeric_limits<qint64>::max() / 4);
        const rlim_t bytes = rlim_t(inUse + room + kLibraryMemory);
        ok = ok && SetLimit(RLIMIT_AS, bytes, bytes);
    }
    return ok;
}

bool CpuTimeForNextPicture(int cpuSeconds) {
    rusage used{};
    if (getrusage(RUSAGE_SELF, &used) != 0) {
        return false;
    }
    // Whole seconds, rounded up: the kernel counts the limit from the process's start.
    const long long microseconds = (used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1'000'000LL +
                                   used.ru_utime.tv_usec + used.ru_stime.tv_usec;
    const rlim_t spent = rlim_t(microseconds / 1'000'000 + 1);
    return SetLimit(RLIMIT_CPU, spent + rlim_t(cpuSeconds), RLIM_INFINITY);
}
