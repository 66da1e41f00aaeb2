#include "platform/pictures/tgadecoder.h"

#include <QIODevice>
#include <QImage>
#include <new>
#include <vector>

#include "platform/errors/exceptions.h"
#include "platform/errors/messages.h"
#include "platform/limits/memorylimit.h"
#include "platform/pictures/imagestorage.h"

namespace {

constexpr int kHeaderSize = 18;

int Word(const QByteArray& bytes, int at) {
    return quint8(bytes[at]) | quint8(bytes[at + 1]) << 8;
}

int BytesOf(int bits) {
    return (bits + 7) / 8;
}

EInvalidGraphic NotValid() {
    return EInvalidGraphic(MessageText(Message::ImageNotValid, "TGA"));
}

bool KnownSizes(const TgaHeader& h) {
    if (h.colorMapped()) {
        const bool entries = h.mapEntryBits == 15 || h.mapEntryBits == 16 || h.mapEntryBits == 24 ||
                             h.mapEntryBits == 32;
        return h.colorMapType == 1 && h.bitsPerPixel == 8 && h.mapLength > 0 && entries;
    }
    if (h.gray()) {
        return h.bitsPerPixel == 8 || h.bitsPerPixel == 16;
    }
    return h.bitsPerPixel == 15 || h.bitsPerPixel == 16 || h.bitsPerPixel == 24 ||
           h.bitsPerPixel == 32;
}

int Scale5(int v) {
    return v << 3 | v >> 2;
}

// One stored colour of `bits` bits (a pixel or a map entry) as a straight QRgb; `alpha` says
// whether its alpha bits count. Gray pixels are 8 bits of gray, then 8 of alpha.
QRgb ColorOf(const char* p, int bits, bool gray, bool alpha) {
    const auto at = [p](int i) { return int(quint8(p[i])); };
    if (gray) {
        return qRgba(at(0), at(0), at(0), bits == 16 && alpha ? at(1) : 255);
    }
    switch (bits) {
        case 15:
        case 16: {
            const int v = at(0) | at(1) << 8;
            const int a = bits == 16 && alpha && !(v & 0x8000) ? 0 : 255;
            return qRgba(Scale5(v >> 10 & 31), Scale5(v >> 5 & 31), Scale5(v & 31), a);
        }
        case 24:
            return qRgb(at(2), at(1), at(0));
        default:
            return qRgba(at(2), at(1), at(0), alpha ? at(3) : 255);
    }
}

// The pixels' stored bytes, one pixel after another from the first stored, run-length
// packets undone: a count byte, its top bit set for one pixel repeated, each packet 1 to 128
// pixels; a packet may run on into the next row.
QByteArray StoredPixels(QIODevice& device, const TgaHeader& h) {
    const int size = BytesOf(h.bitsPerPixel);
    const qint64 total = qint64(h.width) * h.height * size;
    if (!h.runLength()) {
        QByteArray bytes = device.read(total);
        if (bytes.size() != total) {
            throw NotValid();
        }
        return bytes;
    }
    QByteArray out;
    out.reserve(total);
    char count = 0;
    while (out.size() < total) {
        if (!device.getChar(&count)) {
            throw NotValid();
        }
        const int n = (quint8(count) & 0x7F) + 1;
        const QByteArray stored = device.read(count & 0x80 ? size : qint64(n) * size);
        if (stored.size() != (count & 0x80 ? size : n * size)) {
            throw NotValid();
        }
        out += count & 0x80 ? stored.repeated(n) : stored;
    }
    out.truncate(total);  // a last packet that runs past the picture
    return out;
}

// The colour map as QRgb values, index 0 its first entry.
std::vector<QRgb> ColorMap(QIODevice& device, const TgaHeader& h) {
    if (h.colorMapType == 0) {
        return {};
    }
    const int size = BytesOf(h.mapEntryBits);
    const QByteArray bytes = device.read(qint64(h.mapLength) * size);
    if (bytes.size() != h.mapLength * size) {
        throw NotValid();
    }
    std::vector<QRgb> map;
    if (!h.colorMapped()) {
        return map;  // a map beside true colour is skipped
    }
    map.reserve(h.mapLength);
    for (int i = 0; i < h.mapLength; ++i) {
        map.push_back(ColorOf(bytes.constData() + i * size, h.mapEntryBits, false, h.hasAlpha()));
    }
    return map;
}

QImage Pixels(const TgaHeader& h, const QByteArray& stored, const std::vector<QRgb>& map) {
    QImage image = AllocateImage(h.width, h.height,
                                 h.hasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) {
        throw EOutOfResources();
    }
    const int size = BytesOf(h.bitsPerPixel);
    const bool topDown = h.descriptor & 0x20;
    const bool rightToLeft = h.descriptor & 0x10;
    for (int row = 0; row < h.height; ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(topDown ? row : h.height - 1 - row));
        const char* p = stored.constData() + qint64(row) * h.width * size;
        for (int i = 0; i < h.width; ++i, p += size) {
            QRgb color = 0;
            if (h.colorMapped()) {
                const int index = quint8(*p) - h.mapFirst;
                if (index < 0 || index >= int(map.size())) {
                    throw NotValid();
                }
                color = map[index];
            } else {
                color = ColorOf(p, h.bitsPerPixel, h.gray(), h.hasAlpha());
            }
            line[rightToLeft ? h.width - 1 - i : i] = color;
        }
    }
    return image;
}

}  // namespace

bool TgaHeader::hasAlpha() const {
    return (descriptor & 0x0F) != 0 &&
           (bitsPerPixel == 32 || bitsPerPixel == 16 ||
            (colorMapped() && (mapEntryBits == 32 || mapEntryBits == 16)));
}

std::optional<TgaHeader> ReadTgaHeader(QIODevice& device) {
    const QByteArray b = device.peek(kHeaderSize);
    if (b.size() < kHeaderSize) {
        return std::nullopt;
    }
    TgaHeader h;
    h.idLength = quint8(b[0]);
    h.colorMapType = quint8(b[1]);
    h.imageType = quint8(b[2]);
    h.mapFirst = Word(b, 3);
    h.mapLength = Word(b, 5);
    h.mapEntryBits = quint8(b[7]);
    h.width = Word(b, 12);
    h.height = Word(b, 14);
    h.bitsPerPixel = quint8(b[16]);
    h.descriptor = quint8(b[17]);
    const bool type = (h.imageType & ~8) >= 1 && (h.imageType & ~8) <= 3;
    if (!type || h.colorMapType > 1 || h.width == 0 || h.height == 0 || !KnownSizes(h)) {
        return std::nullopt;
    }
    if (h.colorMapType == 1 && !h.colorMapped() && h.mapLength > 0 && h.mapEntryBits == 0) {
        return std::nullopt;
    }
    return h;
}

Picture DecodeTga(QIODevice& device, const TgaHeader& header, qint64 memoryLimit) {
    // The pixels as stored, then as an image: counted at four bytes each for both.
    if (!PixelsFit(header.width, header.height, 8, memoryLimit)) {
        throw EOutOfResources();
    }
    try {
        if (device.skip(kHeaderSize + header.idLength) != kHeaderSize + header.idLength) {
            throw NotValid();
        }
        const std::vector<QRgb> map = ColorMap(device, header);
        const QByteArray stored = StoredPixels(device, header);
        return Picture::bitmap(Pixels(header, stored, map));
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    }
}
