#include "platform/bmpheader.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <limits>

#include "platform/exceptions.h"

namespace {

constexpr qint64 kFileHeaderSize = 14;
constexpr quint32 kCoreHeaderSize = 12;  // OS/2 1.x: 16-bit sizes, 3-byte palette entries
constexpr quint32 kInfoHeaderSize = 40;
constexpr quint32 kOs2HeaderSize = 64;
constexpr quint32 kV4HeaderSize = 108;
constexpr quint32 kV5HeaderSize = 124;
constexpr qint64 kMaskBytes = 12;  // red, green and blue masks after a short header

constexpr quint32 kRgb = 0;
constexpr quint32 kRle8 = 1;
constexpr quint32 kRle4 = 2;
constexpr quint32 kBitFields = 3;

[[noreturn]] void NotValid() {
    throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
}

[[noreturn]] void TooShort() {
    throw EReadError(QStringLiteral("Stream read error"));
}

void ReadExactly(QIODevice& device, uchar* data, qint64 size) {
    if (device.read(reinterpret_cast<char*>(data), size) != size) {
        TooShort();
    }
}

bool Decodable(quint32 headerSize, int bits, quint32 compression) {
    const bool knownHeader = headerSize == kCoreHeaderSize || headerSize == kInfoHeaderSize ||
                             headerSize == kOs2HeaderSize || headerSize == kV4HeaderSize ||
                             headerSize == kV5HeaderSize;
    const bool knownDepth =
        bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool knownCompression = compression == kRgb || (compression == kRle8 && bits == 8) ||
                                  (compression == kRle4 && bits == 4) ||
                                  (compression == kBitFields && (bits == 16 || bits == 32));
    return knownHeader && knownDepth && knownCompression;
}

}  // namespace

BmpHeader ReadBmpHeader(QIODevice& device) {
    const qint64 length = device.size() - device.pos();

    std::array<uchar, kFileHeaderSize> file{};
    ReadExactly(device, file.data(), file.size());
    if (file[0] != 'B' || file[1] != 'M') {
        NotValid();
    }
    // Signed, as the reader takes it: an offset below the colour table means "right after it".
    const qint32 pixelOffset = qFromLittleEndian<qint32>(&file[10]);

    std::array<uchar, kV5HeaderSize> info{};
    ReadExactly(device, info.data(), 4);
    const quint32 headerSize = qFromLittleEndian<quint32>(&info[0]);
    if (kFileHeaderSize + headerSize > length) {
        TooShort();
    }
    if (headerSize < kCoreHeaderSize || (headerSize > kCoreHeaderSize && headerSize < 16)) {
        NotValid();
    }
    ReadExactly(device, info.data() + 4, std::min<qint64>(headerSize, info.size()) - 4);

    qint64 width;
    qint64 height;
    quint16 planes;
    int bits;
    quint32 compression = kRgb;
    quint32 colorsUsed = 0;
    if (headerSize == kCoreHeaderSize) {
        width = qFromLittleEndian<qint16>(&info[4]);
        height = qFromLittleEndian<qint16>(&info[6]);
        planes = qFromLittleEndian<quint16>(&info[8]);
        bits = qFromLittleEndian<quint16>(&info[10]);
    } else {
        width = qFromLittleEndian<qint32>(&info[4]);
        height = qFromLittleEndian<qint32>(&info[8]);
        planes = qFromLittleEndian<quint16>(&info[12]);
        bits = qFromLittleEndian<quint16>(&info[14]);
        if (headerSize >= 20) {
            compression = qFromLittleEndian<quint32>(&info[16]);
        }
        if (headerSize >= 36) {
            colorsUsed = qFromLittleEndian<quint32>(&info[32]);
        }
    }
    if (planes != 1 || !Decodable(headerSize, bits, compression)) {
        NotValid();
    }
    if (width < 0 || height == std::numeric_limits<qint32>::min()) {
        NotValid();
    }
    const qint64 rows = height < 0 ? -height : height;

    // The colour table, or the bit masks that a short header leaves out, follow the header.
    qint64 tableEnd = kFileHeaderSize + headerSize;
    if (bits <= 8) {
        const qint64 entries = colorsUsed != 0 ? colorsUsed : qint64(1) << bits;
        tableEnd += entries * (headerSize == kCoreHeaderSize ? 3 : 4);
        if (tableEnd > length) {
            TooShort();
        }
        if (entries > 256) {
            NotValid();
        }
    } else if (compression == kBitFields && headerSize < kV4HeaderSize) {
        tableEnd += kMaskBytes;
        if (tableEnd > length) {
            TooShort();
        }
    }

    if (compression == kRgb && width > 0 && rows > 0) {
        const qint64 dataStart = std::max<qint64>(pixelOffset, tableEnd);
        const qint64 rowBytes = (width * bits + 31) / 32 * 4;
        const qint64 room = length - std::min(dataStart, length);
        if (rowBytes > room || rows > room / rowBytes) {
            TooShort();
        }
    }

    BmpHeader header;
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(rows);
    header.bitCount = bits;
    header.runLength = compression == kRle8 || compression == kRle4;
    const quint32 alphaMask =
        headerSize >= kV4HeaderSize ? qFromLittleEndian<quint32>(&info[52]) : 0;
    const bool alpha =
        alphaMask != 0 && (compression == kBitFields ||
                           (compression == kRgb && bits == 32 && alphaMask == 0xFF000000u));
    switch (bits) {
        case 1:
            header.format = QImage::Format_Mono;
            break;
        case 4:
        case 8:
            header.format = QImage::Format_Indexed8;
            break;
        default:
            header.format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
            break;
    }
    return header;
}
