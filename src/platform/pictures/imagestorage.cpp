#include "platform/pictures/imagestorage.h"

#include <cstdlib>
#include <limits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr qsizetype kHugePage = qsizetype(2) << 20;

void FreeStorage(void* data) {
    std::free(data);
}

}  // namespace

QImage AllocateImage(int width, int height, QImage::Format format) {
#if defined(__linux__)
    if (width > 0 && height > 0) {
        const QImage probe(1, 1, format);
        const qint64 bitsPerLine = qint64(width) * probe.depth();
        const qint64 bytesPerLine = ((bitsPerLine + 31) / 32) * 4;  // QImage's own alignment
        const qint64 size = bytesPerLine * height;
        if (size >= kHugePage && bytesPerLine <= std::numeric_limits<int>::max() &&
            size <= std::numeric_limits<qsizetype>::max() - kHugePage) {
            const qsizetype rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
            void* data = std::aligned_alloc(kHugePage, rounded);
            if (data == nullptr) {
                return {};
            }
            madvise(data, rounded, MADV_HUGEPAGE);
            QImage image(static_cast<uchar*>(data), width, height, bytesPerLine, format,
                         FreeStorage, data);
            if (image.isNull()) {
                std::free(data);
            } else if (probe.colorCount() > 0) {
                image.setColorTable(probe.colorTable());
            }
            return image;
        }
    }
#endif
    return QImage(width, height, format);
}
