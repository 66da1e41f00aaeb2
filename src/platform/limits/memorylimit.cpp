#include "platform/limits/memorylimit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "platform/limits/cgrouplimit.h"

MemoryBounds ProcessMemoryBounds() {
    MemoryBounds bounds;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0) {
        bounds.physical = qint64(pages) * pageSize;
    }
    bounds.cgroup = CgroupMemoryLimit();
    struct rlimit addressSpace {};
    if (getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY) {
        bounds.addressSpace =
            qint64(std::min<rlim_t>(addressSpace.rlim_cur, std::numeric_limits<qint64>::max()));
    }
    return bounds;
}

qint64 PictureMemoryLimit(const MemoryBounds& bounds) {
    std::optional<qint64> least;
    for (const std::optional<qint64>& bound :
         {bounds.physical, bounds.cgroup, bounds.addressSpace}) {
        if (bound) {
            least = least ? std::min(*least, *bound) : *bound;
        }
    }
    return least ? *least / 2 : qint64(1) << 30;  // no source says: a size any machine holds
}

qint64 PictureMemoryLimit() {
    static const qint64 limit = PictureMemoryLimit(ProcessMemoryBounds());
    return limit;
}

bool PixelsFit(qint64 width, qint64 height, qint64 bytesPerPixel, qint64 limit) {
    if (width <= 0 || height <= 0) {
        return true;
    }
    return limit >= 0 && width <= limit / bytesPerPixel / height;
}
