#include "platform/pictures/bitmapdecoder.h"

#include <QIODevice>
#include <limits>
#include <utility>

#include "platform/errors/exceptions.h"
#include "platform/limits/memorylimit.h"
#include "platform/pictures/bmpheader.h"
#include "platform/pictures/bmprowreader.h"
#include "platform/pictures/imagestorage.h"

Picture DecodeBitmap(QIODevice& device, qint64 memoryLimit) {
    const qint64 start = device.pos();
    if (device.size() == start) {
        return Picture::emptyBitmap(0, 0);
    }
    const BmpHeader header = ReadBmpHeader(device);
    if (header.width == 0 || header.height == 0) {
        return Picture::emptyBitmap(header.width, header.height);
    }

    // An image keeps a row's bytes in int; wider rows are pictures that cannot be had here.
    const bool indexed = header.format == QImage::Format_Indexed8;
    const qint64 depth = indexed ? 8 : 32;
    const qint64 width = header.width;
    if (width * depth + 31 > std::numeric_limits<int>::max() ||
        !PixelsFit((width * depth + 31) / 32 * 4, header.height, 1, memoryLimit)) {
        throw EOutOfResources();
    }
    QImage image = AllocateImage(header.width, header.height, header.format);
    if (image.isNull()) {
        throw EOutOfResources();
    }
    if (indexed) {
        // An index past the file's colour table reads as opaque black instead of being a
        // pixel without a colour.
        QList<QRgb> colors = header.colors;
        colors.resize(256, qRgb(0, 0, 0));
        image.setColorTable(colors);
    }
    BmpRowReader reader(device, start, header);
    reader.readRows(image.bits(), image.bytesPerLine(), header.height);
    return Picture::bitmap(std::move(image));
}
