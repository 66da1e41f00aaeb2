#include "platform/memorylimit.h"

#include <unistd.h>

qint64 PictureMemoryLimit() {
    static const qint64 limit = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGE_SIZE);
        if (pages <= 0 || pageSize <= 0) {
            return qint64(1) << 30;  // the system will not say: a size any machine holds
        }
        return qint64(pages) * pageSize / 2;
    }();
    return limit;
}

bool PixelsFit(qint64 width, qint64 height, qint64 bytesPerPixel, qint64 limit) {
    if (width <= 0 || height <= 0) {
        return true;
    }
    return limit >= 0 && width <= limit / bytesPerPixel / height;
}
