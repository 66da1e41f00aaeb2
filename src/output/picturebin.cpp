#include "output/picturebin.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>

#include "output/planepacker.h"
#include "platform/errors/exceptions.h"
#include "platform/errors/messages.h"
#include "platform/files/fileservices.h"

namespace {

// Bytes of plane data a save packs before handing them to the file in one write.
constexpr int kBandBytes = 64 * 1024;

// The rendition's pixels; a graphic without pixels raises here, as reading its first pixel
// would.
const QImage& PixelsOf(const Picture& rendition) {
    static const QImage none;
    return rendition.isNull() ? none : rendition.pixels();
}

}  // namespace

QByteArray PackPictureBin(const Picture& rendition, TGrayMode mode, int width, int height) {
    const qint64 size = PictureBinSize(mode, width, height);
    if (size == 0) {
        return {};
    }
    const LevelTable& levels = *LevelTableOf(mode);
    PlanePacker packer(PixelsOf(rendition), levels, width, height);
    QByteArray bytes;
    try {
        bytes = QByteArray(size, Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    }
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    const qint64 planeBytes = qint64(height) * packer.bytesPerRow();
    std::array<std::uint8_t*, 3> out{};
    for (int y = 0; y < height; ++y) {
        for (int k = 0; k < levels.planes; ++k) {
            out[k] = data + k * planeBytes + qint64(y) * packer.bytesPerRow();
        }
        packer.packRow(y, {0, levels.planes, out.data()});
    }
    return bytes;
}

void WritePictureBin(const QString& fileName, const Picture& rendition, TGrayMode mode, int width,
                     int height, const StatusText& status, qint64 keepLimit,
                     const FilePlacing& placing) {
    OutputFile file(fileName, keepLimit, placing);
    if (status) {
        status(MessageText(Message::SavingToFile));
    }
    if (PictureBinSize(mode, width, height) > 0) {
        // Plane by plane, a band of rows at a time: a picture of any size needs only a small
        // buffer, and the file gets large blocks.
        const LevelTable& levels = *LevelTableOf(mode);
        PlanePacker packer(PixelsOf(rendition), levels, width, height);
        const int bytesPerRow = packer.bytesPerRow();
        const int bandRows = std::clamp(kBandBytes / bytesPerRow, 1, height);
        const auto band =
            std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(bandRows) * bytesPerRow);
        for (int k = 0; k < levels.planes; ++k) {
            for (int y0 = 0; y0 < height; y0 += bandRows) {
                const int rows = std::min(bandRows, height - y0);
                for (int i = 0; i < rows; ++i) {
                    std::uint8_t* out = band.get() + std::size_t(i) * bytesPerRow;
                    packer.packRow(y0 + i, {k, 1, &out});
                }
                file.write(reinterpret_cast<const char*>(band.get()),
                           qsizetype(rows) * bytesPerRow);
            }
        }
    }
    file.close();
    if (status) {
        status(MessageText(Message::SavingToFileDone));
    }
}
