#include "platform/bitmapdecoder.h"

#include <QIODevice>
#include <QImageReader>
#include <limits>
#include <utility>

#include "platform/bmpheader.h"
#include "platform/exceptions.h"
#include "platform/imagestorage.h"
#include "platform/memorylimit.h"

namespace {

// Qt's BMP reader refuses pictures of more pixels than this, whatever memory there is.
constexpr qint64 kReaderMaxPixels = qint64(16384) * 16384;

// An index past the file's colour table reads as opaque black, as Qt draws it, instead of
// being a pixel without a colour.
void FillColorTable(QImage& image) {
    const int entries = image.depth() == 1 ? 2 : 256;
    if (image.depth() <= 8 && image.colorCount() < entries) {
        QList<QRgb> colors = image.colorTable();
        colors.resize(entries, qRgb(0, 0, 0));
        image.setColorTable(colors);
    }
}

}  // namespace

Picture DecodeBitmap(QIODevice& device, qint64 memoryLimit) {
    const qint64 start = device.pos();
    if (device.size() == start) {
        return Picture::emptyBitmap(0, 0);
    }
    const BmpHeader header = ReadBmpHeader(device);
    if (header.width == 0 || header.height == 0) {
        return Picture::emptyBitmap(header.width, header.height);
    }

    // The reader computes a row's bytes in int; wider rows, or more pixels than it takes, are
    // pictures that cannot be had here.
    const qint64 width = header.width;
    const qint64 rows = header.height;
    if (width * rows > kReaderMaxPixels ||
        width * header.bitCount + 31 > std::numeric_limits<int>::max()) {
        throw EOutOfResources();
    }
    const qint64 depth = QImage::toPixelFormat(header.format).bitsPerPixel();
    if (!PixelsFit((width * depth + 31) / 32 * 4, rows, 1, memoryLimit)) {
        throw EOutOfResources();
    }
    // Had here, the storage is the reader's to fill: it takes an image of the right size and
    // layout as it is. Run-length data may skip pixels, which then keep colour index 0.
    QImage image = AllocateImage(header.width, header.height, header.format);
    if (image.isNull()) {
        throw EOutOfResources();
    }
    if (header.runLength) {
        image.fill(0);
    }

    device.seek(start);
    QImageReader reader(&device, "bmp");
    if (!reader.read(&image)) {
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    }
    FillColorTable(image);
    return Picture::bitmap(std::move(image));
}
