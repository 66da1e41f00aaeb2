// The limits that the metafile helper sets on itself before it reads a byte of the metafile.
#pragma once

#include <QtGlobal>

// Whether this build runs under AddressSanitizer. Its shadow memory takes terabytes of address
// space, so the memory limit is left to the picture checks of the renderers; its reports go to
// the standard error.
inline constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// How the processor time is counted: for the life of the process, or for each picture it is
// sent (CpuTimeForNextPicture).
enum class CpuTime { Whole, EachPicture };

// Memory: what the process holds now, the picture bound and room for the libraries' own
// working memory. Processor time: `cpuSeconds`, then the kernel ends the process. No core
// file, and no descriptors beyond those open now and the few that the font libraries open
// while they read a font. (Files are not limited in size: the libraries' warnings go to the
// standard error, which may be a file.) Returns false when a limit cannot be set.
bool LimitThisProcess(qint64 memoryLimit, int cpuSeconds, CpuTime counted = CpuTime::Whole);

// With CpuTime::EachPicture: the kernel ends the process once it has used `cpuSeconds` more
// than it has used so far.
bool CpuTimeForNextPicture(int cpuSeconds);
