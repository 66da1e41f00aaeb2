// How much memory one decoded picture may take. Beyond it a load fails with EOutOfResources
// instead of ending in an out-of-memory kill.
#pragma once

#include <QtGlobal>
#include <optional>

// The memory that the process may have at most, from each source that bounds it; nothing
// where a source sets no bound.
struct MemoryBounds {
    std::optional<qint64> physical;      // the machine's physical memory
    std::optional<qint64> cgroup;        // the control group's limit (see cgrouplimit.h)
    std::optional<qint64> addressSpace;  // RLIMIT_AS
};

// The bounds of the running process, read once.
MemoryBounds ProcessMemoryBounds();

// Half of the least bound: the other half stays for what the process holds beside the
// picture (its renditions, the file's buffers, the libraries). 1 GiB when no bound is known.
qint64 PictureMemoryLimit(const MemoryBounds& bounds);

// PictureMemoryLimit of the running process, worked out once.
qint64 PictureMemoryLimit();

// Whether `width` x `height` pixels of `bytesPerPixel` bytes each take at most `limit` bytes;
// sizes of any magnitude, without overflow.
bool PixelsFit(qint64 width, qint64 height, qint64 bytesPerPixel, qint64 limit);
