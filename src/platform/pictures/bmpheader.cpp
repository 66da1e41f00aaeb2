#include "platform/pictures/bmpheader.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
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

// The header sizes that are decoded, and how many of the red, green, blue and alpha masks each
// holds; the first row that takes a size counts.
struct HeaderRule {
    quint32 smallest;
    quint32 largest;
    int masks;
};
constexpr HeaderRule kHeaderRules[] = {
    {kCoreHeaderSize, kCoreHeaderSize, 0},
    {kV2HeaderSize, kV2HeaderSize, 3},
    {kV3HeaderSize, kV3HeaderSize, 4},
    {kOs2MinHeaderSize, kOs2MaxHeaderSize, 0},  // OS/2 2.x, and the info header (40)
    {kV4HeaderSize, kV4HeaderSize, 4},
    {kV5HeaderSize, kV5HeaderSize, 4},
};

// A set of depths, one bit for each number of bits a pixel.
constexpr quint64 Depths(std::initializer_list<int> depths) {
    quint64 set = 0;
    for (const int bits : depths) {
        set |= quint64(1) << bits;
    }
    return set;
}

constexpr quint64 kDecodedDepths = Depths({1, 4, 8, 16, 24, 32});

// The compressions that are decoded, the depths that each is decoded for, and how the rows are
// stored.
struct CompressionRule {
    quint32 code;
    quint64 depths;
    BmpHeader::Encoding encoding;
};
constexpr CompressionRule kCompressionRules[] = {
    {kRgb, kDecodedDepths, BmpHeader::Encoding::Plain},
    {kRle8, Depths({8}), BmpHeader::Encoding::Rle8},
    {kRle4, Depths({4}), BmpHeader::Encoding::Rle4},
    {kBitFields, Depths({16, 32}), BmpHeader::Encoding::Plain},
};

bool HasDepth(quint64 depths, int bits) {
    return bits >= 0 && bits < 64 && (depths >> bits & 1) != 0;
}

// The first rule that `takes`, or nullptr.
template <typename Rule, std::size_t count, typename Takes>
const Rule* FirstRule(const Rule (&rules)[count], Takes takes) {
    const Rule* rule = std::find_if(rules, rules + count, takes);
    return rule == rules + count ? nullptr : rule;
}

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

// The info header's fields, whichever layout holds them.
struct InfoHeader {
    quint32 size = 0;
    qint64 width = 0;
    qint64 height = 0;  // negative for rows stored from the top
    quint16 planes = 0;
    int bits = 0;
    quint32 compression = kRgb;
    quint32 colorsUsed = 0;
    std::array<quint32, 4> masks{};  // where a header of this size would hold them
};

// What a decoded layout is, by the rules.
struct Layout {
    const HeaderRule& header;
    const CompressionRule& compression;
};

// Reads the file header and gives the pixels' offset that it declares.
qint32 ReadFileHeader(QIODevice& device) {
    std::array<uchar, kFileHeaderSize> file{};
    ReadExactly(device, file.data(), file.size(), BmpRefusal::FileHeaderCut);
    if (file[0] != 'B' || file[1] != 'M') {
        NotValid(BmpRefusal::NotBm);
    }
    return qFromLittleEndian<qint32>(&file[10]);
}

// Reads the info header that follows the file header, in a file of `length` bytes.
InfoHeader ReadInfoHeader(QIODevice& device, qint64 length) {
    std::array<uchar, kV5HeaderSize> info{};
    ReadExactly(device, info.data(), 4, BmpRefusal::InfoHeaderCut);
    InfoHeader h;
    h.size = qFromLittleEndian<quint32>(&info[0]);
    if (kFileHeaderSize + h.size > length) {
        TooShort(BmpRefusal::InfoHeaderCut);
    }
    // Too short for the fields that each layout has.
    if (h.size < kCoreHeaderSize || (h.size > kCoreHeaderSize && h.size < kOs2MinHeaderSize)) {
        NotValid(BmpRefusal::UnknownHeaderSize);
    }
    ReadExactly(device, info.data() + 4, std::min<qint64>(h.size, info.size()) - 4,
                BmpRefusal::InfoHeaderCut);
    if (h.size == kCoreHeaderSize) {
        h.width = qFromLittleEndian<qint16>(&info[4]);
        h.height = qFromLittleEndian<qint16>(&info[6]);
        h.planes = qFromLittleEndian<quint16>(&info[8]);
        h.bits = qFromLittleEndian<quint16>(&info[10]);
        return h;
    }
    h.width = qFromLittleEndian<qint32>(&info[4]);
    h.height = qFromLittleEndian<qint32>(&info[8]);
    h.planes = qFromLittleEndian<quint16>(&info[12]);
    h.bits = qFromLittleEndian<quint16>(&info[14]);
    if (h.size >= 20) {
        h.compression = qFromLittleEndian<quint32>(&info[16]);
    }
    if (h.size >= 36) {
        h.colorsUsed = qFromLittleEndian<quint32>(&info[32]);
    }
    for (int i = 0; i < 4; ++i) {
        h.masks[i] = qFromLittleEndian<quint32>(&info[40 + 4 * i]);
    }
    return h;
}

// Refuses what is not decoded, in this order: the plane count, the header size, the depth,
// the compression, the width and the height.
Layout CheckDecodable(const InfoHeader& h) {
    if (h.planes != 1) {
        NotValid(BmpRefusal::PlanesNotOne);
    }
    const HeaderRule* header = FirstRule(kHeaderRules, [&](const HeaderRule& rule) {
        return h.size >= rule.smallest && h.size <= rule.largest;
    });
    if (header == nullptr) {
        NotValid(BmpRefusal::UnknownHeaderSize);
    }
    if (!HasDepth(kDecodedDepths, h.bits)) {
        NotValid(BmpRefusal::UnknownDepth);
    }
    const CompressionRule* compression =
        FirstRule(kCompressionRules, [&](const CompressionRule& rule) {
            return rule.code == h.compression && HasDepth(rule.depths, h.bits);
        });
    if (compression == nullptr) {
        NotValid(BmpRefusal::UnknownCompression);
    }
    if (h.width < 0) {
        NotValid(BmpRefusal::NegativeWidth);
    }
    if (h.height == std::numeric_limits<qint32>::min()) {
        NotValid(BmpRefusal::HeightOutOfRange);
    }
    return {*header, *compression};
}

// Reads the colour table of a picture of 8 bits a pixel or fewer, from `tableStart`; gives
// where it ends.
qint64 ReadColorTable(QIODevice& device, const InfoHeader& h, qint64 tableStart, qint64 length,
                      QList<QRgb>& colors) {
    const qint64 entries = h.colorsUsed != 0 ? h.colorsUsed : qint64(1) << h.bits;
    const int entrySize = h.size == kCoreHeaderSize ? 3 : 4;
    const qint64 tableEnd = tableStart + entries * entrySize;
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
    return tableEnd;
}

// Reads the red, green and blue masks that follow a header too short to hold them, from
// `tableStart`; gives where they end.
qint64 ReadMasks(QIODevice& device, qint64 tableStart, qint64 length,
                 std::array<quint32, 4>& masks) {
    const qint64 tableEnd = tableStart + kMaskBytes;
    if (tableEnd > length) {
        TooShort(BmpRefusal::MasksCut);
    }
    std::array<uchar, kMaskBytes> stored{};
    ReadExactly(device, stored.data(), stored.size(), BmpRefusal::MasksCut);
    for (int i = 0; i < 3; ++i) {
        masks[i] = qFromLittleEndian<quint32>(&stored[4 * i]);
    }
    return tableEnd;
}

// Refuses a file too short for its uncompressed pixels, which start at `dataStart`.
void CheckPixelsPresent(const InfoHeader& h, qint64 rows, qint64 dataStart, qint64 length) {
    if (h.compression == kRgb && h.width > 0 && rows > 0) {
        const qint64 rowBytes = (h.width * h.bits + 31) / 32 * 4;
        const qint64 room = length - std::min(dataStart, length);
        if (rowBytes > room || rows > room / rowBytes) {
            TooShort(BmpRefusal::PixelsCut);
        }
    }
}

// Without bit fields the layout has its fixed fields; a 32-bit picture may still take its
// alpha from the top byte when the header's alpha mask says so.
std::array<quint32, 4> DecodedMasks(const InfoHeader& h, const std::array<quint32, 4>& masks) {
    if (h.compression == kRgb && h.bits == 16) {
        return {0x7C00, 0x03E0, 0x001F, 0};
    }
    if (h.compression == kRgb && h.bits > 16) {
        const bool alpha = h.bits == 32 && masks[3] == 0xFF000000u;
        return {0xFF0000, 0xFF00, 0xFF, alpha ? masks[3] : 0};
    }
    return masks;
}

}  // namespace

EBmpNotValid::EBmpNotValid(BmpRefusal reason)
    : EInvalidGraphic(MessageText(Message::BitmapNotValid)), reason_(reason) {}

EBmpCut::EBmpCut(BmpRefusal reason)
    : EReadError(MessageText(Message::StreamReadError)), reason_(reason) {}

namespace {

// ReadBmpHeader for a file of `length` bytes from the device's position.
BmpHeader ReadHeaderOfLength(QIODevice& device, qint64 length) {
    const qint64 start = device.pos();
    const qint32 pixelOffset = ReadFileHeader(device);
    const InfoHeader info = ReadInfoHeader(device, length);
    const Layout layout = CheckDecodable(info);

    BmpHeader header;
    header.width = static_cast<int>(info.width);
    header.height = static_cast<int>(info.height < 0 ? -info.height : info.height);
    header.topDown = info.height < 0;
    header.bitCount = info.bits;
    header.encoding = layout.compression.encoding;
    header.runLength = header.encoding != BmpHeader::Encoding::Plain;
    header.fileLength = length;

    // The colour table, or the bit masks that a short header leaves out, follow the header.
    std::array<quint32, 4> masks{};
    for (int i = 0; i < layout.header.masks; ++i) {
        masks[i] = info.masks[i];
    }
    qint64 tableEnd = kFileHeaderSize + info.size;
    device.seek(start + tableEnd);
    if (info.bits <= 8) {
        tableEnd = ReadColorTable(device, info, tableEnd, length, header.colors);
    } else if (info.compression == kBitFields && layout.header.masks == 0) {
        tableEnd = ReadMasks(device, tableEnd, length, masks);
    }

    // Signed: an offset below the end of the table means "right after it".
    header.dataStart = std::max<qint64>(pixelOffset, tableEnd);
    CheckPixelsPresent(info, header.height, header.dataStart, length);
    header.masks = DecodedMasks(info, masks);
    if (info.bits <= 8) {
        header.format = QImage::Format_Indexed8;
    } else {
        header.format = header.masks[3] != 0 ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    }
    return header;
}

}  // namespace

BmpHeader ReadBmpHeader(QIODevice& device) {
    return ReadHeaderOfLength(device, device.size() - device.pos());
}

qint64 BmpDeclaredLength(QIODevice& device) {
    // As if the file went on for ever: only what the headers say counts.
    constexpr qint64 kEndless = std::numeric_limits<qint64>::max() / 4;
    const BmpHeader header = ReadHeaderOfLength(device, kEndless);
    if (header.runLength) {
        return -1;
    }
    const qint64 rowBytes = (qint64(header.width) * header.bitCount + 31) / 32 * 4;
    if (rowBytes > 0 && header.height > (kEndless - header.dataStart) / rowBytes) {
        return kEndless;
    }
    return header.dataStart + rowBytes * header.height;
}
