#include "platform/pictures/bmpheader.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <limits>

namespace {

constexpr qint64 kFileHeaderSize = 14;
constexpr quint32 kCoreHeaderSize = 12;    // OS/2 1.x: 16-bit sizes, 3-byte palette entries
constexpr quint32 kOs2MinHeaderSize = 16;  // OS/2 2.x: any size up to 64, fields past it 0
constexpr quint32 kOs2MaxHeaderSize = 64;
constexpr quint32 kV2HeaderSize = 52;  // the info header with the three masks inside
constexpr quint32 kV3HeaderSize = 56;  // and the alpha mask
constexpr quint32 kV4HeaderSize = 108;
constexpr quint32 kV5HeaderSize = 124;
constexpr qint64 kMaskBytes = 12;  // red, green and blue masks after a short header

constexpr quint32 kRgb = 0;
constexpr quint32 kRle8 = 1;
constexpr quint32 kRle4 = 2;
constexpr quint32 kBitFields = 3;

[[noreturn]] void NotValid(BmpRefusal reason) {
    throw EBmpNotValid(reason);
}

[[noreturn]] void TooShort(BmpRefusal reason) {
    throw EBmpCut(reason);
}

void ReadExactly(QIODevice& device, uchar* data, qint64 size, BmpRefusal reason) {
    if (device.read(reinterpret_cast<char*>(data), size) != size) {
        TooShort(reason);
    }
}

// Refuses a layout that is not decoded: its header size, its depth or its compression.
void CheckDecodable(quint32 headerSize, int bits, quint32 compression) {
    const bool knownHeader = headerSize == kCoreHeaderSize ||
                             (headerSize >= kOs2MinHeaderSize && headerSize <= kOs2MaxHeaderSize) ||
                             headerSize == kV4HeaderSize || headerSize == kV5HeaderSize;
    const bool knownDepth =
        bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool knownCompression = compression == kRgb || (compression == kRle8 && bits == 8) ||
                                  (compression == kRle4 && bits == 4) ||
                                  (compression == kBitFields && (bits == 16 || bits == 32));
    if (!knownHeader) {
        NotValid(BmpRefusal::UnknownHeaderSize);
    }
    if (!knownDepth) {
        NotValid(BmpRefusal::UnknownDepth);
    }
    if (!knownCompression) {
        NotValid(BmpRefusal::UnknownCompression);
    }
}

}  // namespace

EBmpNotValid::EBmpNotValid(BmpRefusal reason)
    : EInvalidGraphic(QStringLiteral("Bitmap image is not valid")), reason_(reason) {}

EBmpCut::EBmpCut(BmpRefusal reason)
    : EReadError(QStringLiteral("Stream read error")), reason_(reason) {}

BmpHeader ReadBmpHeader(QIODevice& device) {
    const qint64 start = device.pos();
    const qint64 length = device.size() - start;

    std::array<uchar, kFileHeaderSize> file{};
    ReadExactly(device, file.data(), file.size(), BmpRefusal::FileHeaderCut);
    if (file[0] != 'B' || file[1] != 'M') {
        NotValid(BmpRefusal::NotBm);
    }
    const qint32 pixelOffset = qFromLittleEndian<qint32>(&file[10]);

    std::array<uchar, kV5HeaderSize> info{};
    ReadExactly(device, info.data(), 4, BmpRefusal::InfoHeaderCut);
    const quint32 headerSize = qFromLittleEndian<quint32>(&info[0]);
    if (kFileHeaderSize + headerSize > length) {
        TooShort(BmpRefusal::InfoHeaderCut);
    }
    if (headerSize < kCoreHeaderSize ||
        (headerSize > kCoreHeaderSize && headerSize < kOs2MinHeaderSize)) {
        NotValid(BmpRefusal::UnknownHeaderSize);
    }
    ReadExactly(device, info.data() + 4, std::min<qint64>(headerSize, info.size()) - 4,
                BmpRefusal::InfoHeaderCut);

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
    if (planes != 1) {
        NotValid(BmpRefusal::PlanesNotOne);
    }
    CheckDecodable(headerSize, bits, compression);
    if (width < 0) {
        NotValid(BmpRefusal::NegativeWidth);
    }
    if (height == std::numeric_limits<qint32>::min()) {
        NotValid(BmpRefusal::HeightOutOfRange);
    }
    const qint64 rows = height < 0 ? -height : height;

    // Masks inside the header: the V2 and V3 info headers and V4 and later; a shorter header
    // with bit fields is followed by the three colour masks.
    const bool masksInHeader =
        headerSize == kV2HeaderSize || headerSize == kV3HeaderSize || headerSize >= kV4HeaderSize;
    const bool alphaInHeader = headerSize == kV3HeaderSize || headerSize >= kV4HeaderSize;
    std::array<quint32, 4> masks{};
    if (masksInHeader) {
        for (int i = 0; i < (alphaInHeader ? 4 : 3); ++i) {
            masks[i] = qFromLittleEndian<quint32>(&info[40 + 4 * i]);
        }
    }

    // The colour table, or the bit masks that a short header leaves out, follow the header.
    QList<QRgb> colors;
    qint64 tableEnd = kFileHeaderSize + headerSize;
    device.seek(start + tableEnd);
    if (bits <= 8) {
        const qint64 entries = colorsUsed != 0 ? colorsUsed : qint64(1) << bits;
        const int entrySize = headerSize == kCoreHeaderSize ? 3 : 4;
        tableEnd += entries * entrySize;
        if (tableEnd > length) {
            TooShort(BmpRefusal::ColorTableCut);
        }
        if (entries > 256) {
            NotValid(BmpRefusal::ColorTableTooLarge);
        }
        std::array<uchar, 256 * 4> table{};
        ReadExactly(device, table.data(), entries * entrySize, BmpRefusal::ColorTableCut);
        for (qint64 i = 0; i < entries; ++i) {
            const uchar* entry = &table[i * entrySize];
            colors.append(qRgb(entry[2], entry[1], entry[0]));
        }
    } else if (compression == kBitFields && !masksInHeader) {
        tableEnd += kMaskBytes;
        if (tableEnd > length) {
            TooShort(BmpRefusal::MasksCut);
        }
        std::array<uchar, kMaskBytes> stored{};
        ReadExactly(device, stored.data(), stored.size(), BmpRefusal::MasksCut);
        for (int i = 0; i < 3; ++i) {
            masks[i] = qFromLittleEndian<quint32>(&stored[4 * i]);
        }
    }

    // Signed: an offset below the end of the table means "right after it".
    const qint64 dataStart = std::max<qint64>(pixelOffset, tableEnd);
    if (compression == kRgb && width > 0 && rows > 0) {
        const qint64 rowBytes = (width * bits + 31) / 32 * 4;
        const qint64 room = length - std::min(dataStart, length);
        if (rowBytes > room || rows > room / rowBytes) {
            TooShort(BmpRefusal::PixelsCut);
        }
    }

    BmpHeader header;
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(rows);
    header.topDown = height < 0;
    header.bitCount = bits;
    header.encoding = compression == kRle8   ? BmpHeader::Encoding::Rle8
                      : compression == kRle4 ? BmpHeader::Encoding::Rle4
                                             : BmpHeader::Encoding::Plain;
    header.runLength = compression == kRle8 || compression == kRle4;
    header.colors = colors;
    header.fileLength = length;
    header.dataStart = dataStart;

    // Without bit fields the layout has its fixed fields; a 32-bit picture may still take its
    // alpha from the top byte when the header's alpha mask says so.
    const quint32 alphaMask = masks[3];
    if (compression == kRgb && bits == 16) {
        masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else if (compression == kRgb && bits > 16) {
        masks = {0xFF0000, 0xFF00, 0xFF, bits == 32 && alphaMask == 0xFF000000u ? alphaMask : 0};
    }
    header.masks = masks;
    if (bits <= 8) {
        header.format = QImage::Format_Indexed8;
    } else {
        header.format = masks[3] != 0 ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    }
    return header;
}
