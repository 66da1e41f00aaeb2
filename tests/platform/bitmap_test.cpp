// Bitmaps of every depth and compression, written byte by byte, read back to known colours.
#include <gtest/gtest.h>

#include <QBuffer>
#include <limits>
#include <optional>
#include <vector>

#include "bmpbytes.h"
#include "bytes.h"
#include "platform/errors/exceptions.h"
#include "platform/pictures/bmpheader.h"
#include "platform/pictures/pictureloader.h"

namespace {

Picture Decode(const QByteArray& bytes, qint64 memoryLimit = PictureMemoryLimit()) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return DecodePicture(buffer, Picture::Kind::Bitmap, memoryLimit);
}

// The picture's pixels, top to bottom, left to right.
std::vector<TColor> Pixels(const Picture& p) {
    std::vector<TColor> out;
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            out.push_back(p.pixel(x, y));
        }
    }
    return out;
}

constexpr TColor kRed = 0x0000FF;
constexpr TColor kGreen = 0x00FF00;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kBlack = 0x000000;
constexpr TColor kWhite = 0xFFFFFF;

// Four colours whose channels all differ, so that a swapped channel shows.
const QList<QRgb> kPalette = {qRgb(10, 20, 30), qRgb(200, 100, 50), qRgb(1, 2, 3),
                              qRgb(250, 240, 230)};
constexpr TColor kP0 = 0x1E140A;
constexpr TColor kP1 = 0x3264C8;
constexpr TColor kP2 = 0x030201;
constexpr TColor kP3 = 0xE6F0FA;

TEST(Bitmap, OneBit) {
    BmpLayout s(3, 2, 1);
    s.palette = {kPalette[0], kPalette[1]};
    s.pixels = BottomUp({Bytes({0b10100000}), Bytes({0b01000000})});
    const Picture p = Decode(BmpBytes(s));
    ASSERT_TRUE(p.isBitmap());
    EXPECT_EQ(Pixels(p), (std::vector<TColor>{kP1, kP0, kP1, kP0, kP1, kP0}));
}

TEST(Bitmap, OneBitWithWhiteFirst) {
    // The reader swaps bits and entries to put the darker colour first; colours must not move.
    BmpLayout s(2, 1, 1);
    s.palette = {qRgb(255, 255, 255), qRgb(0, 0, 0)};
    s.pixels = BottomUp({Bytes({0b01000000})});
    EXPECT_EQ(Pixels(Decode(BmpBytes(s))), (std::vector<TColor>{kWhite, kBlack}));
}

TEST(Bitmap, FourBit) {
    BmpLayout s(3, 2, 4);
    s.palette = kPalette;
    s.palette.resize(16, qRgb(9, 9, 9));
    s.pixels = BottomUp({Bytes({0x01, 0x20}), Bytes({0x32, 0x10})});
    EXPECT_EQ(Pixels(Decode(BmpBytes(s))), (std::vector<TColor>{kP0, kP1, kP2, kP3, kP2, kP1}));
}

TEST(Bitmap, FourBitRunLength) {
    BmpLayout s(7, 2, 4, 2);
    s.colorsUsed = 4;
    s.palette = kPalette;
    // Bottom row: a run of 4 alternating 1 and 2, an absolute run of 3 (3, 0, 1), end of line;
    // top row: a delta of 2 right (the skipped pixels keep index 0), a run of 2 of 3s, end.
    s.pixels = Bytes({4, 0x12, 0, 3, 0x30, 0x10, 0, 0, 0, 2, 2, 0, 2, 0x33, 0, 1});
    EXPECT_EQ(Pixels(Decode(BmpBytes(s))),
              (std::vector<TColor>{kP0, kP0, kP3, kP3, kP0, kP0, kP0,  //
                                   kP1, kP2, kP1, kP2, kP3, kP0, kP1}));
}

TEST(Bitmap, EightBit) {
    BmpLayout s(2, 2, 8);
    s.colorsUsed = 4;
    s.palette = kPalette;
    s.pixels = BottomUp({Bytes({0, 1}), Bytes({2, 3})});
    EXPECT_EQ(Pixels(Decode(BmpBytes(s))), (std::vector<TColor>{kP0, kP1, kP2, kP3}));
}

TEST(Bitmap, EightBitRunLength) {
    BmpLayout s(6, 2, 8, 1);
    s.colorsUsed = 4;
    s.palette = kPalette;
    // Bottom row: 3 of index 1, absolute 2, 3, 1, end of line; top row: delta 1 right, 1 of 3,
    // end of bitmap (the rest keeps index 0).
    s.pixels = Bytes({3, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 0, 1, 3, 0, 1});
    EXPECT_EQ(Pixels(Decode(BmpBytes(s))),
              (std::vector<TColor>{kP0, kP3, kP0, kP0, kP0, kP0, kP1, kP1, kP1, kP2, kP3, kP1}));
}

TEST(Bitmap, IndexPastTheColourTableIsBlack) {
    BmpLayout s(2, 1, 8);
    s.colorsUsed = 2;
    s.palette = {kPalette[1], kPalette[3]};
    s.pixels = BottomUp({Bytes({1, 7})});
    EXPECT_EQ(Pixels(Decode(BmpBytes(s))), (std::vector<TColor>{kP3, kBlack}));
}

// Fields widen to 8 bits by repeating their bits, as the Windows drawing layer has it: full
// intensity is 255 whatever the field's width, and 1 of 5 bits is 8 (0b00001000).
TEST(Bitmap, SixteenBitFiveFiveFive) {
    BmpLayout s(5, 1, 16);
    s.pixels = BottomUp({Bytes({0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x21, 0x04, 0x10, 0x42})});
    EXPECT_EQ(Pixels(Decode(BmpBytes(s))),
              (std::vector<TColor>{0x0000FF, 0x00FF00, 0xFF0000, 0x080808, 0x848484}));
}

TEST(Bitmap, SixteenBitFiveSixFiveBitFields) {
    BmpLayout s(4, 1, 16, 3);
    s.masks = std::array<quint32, 4>{0xF800, 0x07E0, 0x001F, 0};
    // The last pixel: red 16 of 31, green 32 of 63, blue 1.
    s.pixels = BottomUp({Bytes({0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x01, 0x84})});
    EXPECT_EQ(Pixels(Decode(BmpBytes(s))),
              (std::vector<TColor>{0x0000FF, 0x00FF00, 0xFF0000, 0x088284}));
}

// Fields of fewer than 4 bits go to the top and once more right below; wider than 8 keep
// their top 8 bits; alpha widens as the colours do.
TEST(Bitmap, OddBitFields) {
    BmpLayout s(2, 1, 16, 3);
    s.masks = std::array<quint32, 4>{0x0030, 0x000E, 0x0001, 0};  // 2, 3 and 1 bits
    s.pixels = BottomUp({Bytes({0x3F, 0x00, 0x15, 0x00})});       // all set; 1, 2 and 1
    EXPECT_EQ(Pixels(Decode(BmpBytes(s))), (std::vector<TColor>{0xC0FCF0, 0xC04850}));

    BmpLayout wide(1, 1, 32, 3);
    wide.headerSize = 124;
    wide.masks = std::array<quint32, 4>{0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000};
    // red 0x3FF, green 0x200, blue 0x0FF of 10 bits; alpha 2 of 2 bits
    wide.pixels = Bytes({0xFF, 0x00, 0xF8, 0xBF});
    const Picture p = Decode(BmpBytes(wide));
    EXPECT_EQ(Pixels(p), (std::vector<TColor>{0x3F80FF}));
    EXPECT_EQ(qAlpha(p.pixels().pixel(0, 0)), 0xA0);
}

TEST(Bitmap, TwentyFourBit) {
    BmpLayout s(3, 2, 24);
    s.pixels = BottomUp(
        {Bytes({0, 0, 255, 0, 255, 0, 255, 0, 0}), Bytes({30, 20, 10, 60, 50, 40, 90, 80, 70})});
    EXPECT_EQ(Pixels(Decode(BmpBytes(s))),
              (std::vector<TColor>{kRed, kGreen, kBlue, 0x1E140A, 0x3C3228, 0x5A5046}));
}

TEST(Bitmap, TwentyFourBitTopDown) {
    BmpLayout s(1, -2, 24);
    s.pixels = Bytes({3, 2, 1, 0, 6, 5, 4, 0});  // the first stored row is the top one
    EXPECT_EQ(Pixels(Decode(BmpBytes(s))), (std::vector<TColor>{0x030201, 0x060504}));
}

TEST(Bitmap, ThirtyTwoBit) {
    BmpLayout s(2, 1, 32);
    s.pixels = Bytes({3, 2, 1, 0xAA, 6, 5, 4, 0});  // the fourth byte is unused
    EXPECT_EQ(Pixels(Decode(BmpBytes(s))), (std::vector<TColor>{0x030201, 0x060504}));
}

TEST(Bitmap, AlphaKeepsStoredColoursUnpremultiplied) {
    BmpLayout s(3, 1, 32, 3);
    s.headerSize = 124;
    s.masks = std::array<quint32, 4>{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    s.pixels = Bytes({50, 100, 200, 0, 50, 100, 200, 128, 1, 2, 3, 255});
    const Picture p = Decode(BmpBytes(s));
    EXPECT_EQ(Pixels(p), (std::vector<TColor>{0x3264C8, 0x3264C8, 0x010203}));
    EXPECT_EQ(p.pixels().format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(p.pixels().pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(p.pixels().pixel(1, 0)), 128);
}

TEST(Bitmap, Os2HeaderWithThreeBytePalette) {
    BmpLayout s(2, 2, 8);
    s.headerSize = 12;
    s.palette = kPalette;
    s.palette.resize(256, qRgb(0, 0, 0));
    s.pixels = BottomUp({Bytes({3, 2}), Bytes({1, 0})});
    EXPECT_EQ(Pixels(Decode(BmpBytes(s))), (std::vector<TColor>{kP3, kP2, kP1, kP0}));
}

TEST(Bitmap, V4Header) {
    BmpLayout s(2, 1, 8);
    s.headerSize = 108;
    s.colorsUsed = 4;
    s.palette = kPalette;
    s.pixels = BottomUp({Bytes({2, 1})});
    EXPECT_EQ(Pixels(Decode(BmpBytes(s))), (std::vector<TColor>{kP2, kP1}));
}

// Every header size Windows reads: OS/2 2.x headers of 16 to 64 bytes (fields past the size
// read as 0), the info header, and V4 and V5.
TEST(Bitmap, HeaderSizesOfEveryKind) {
    for (quint32 size : {16u, 20u, 36u, 40u, 48u, 52u, 56u, 60u, 64u, 108u, 124u}) {
        SCOPED_TRACE(size);
        BmpLayout s(2, 1, 8);
        s.headerSize = size;
        s.palette = kPalette;
        s.palette.resize(256, qRgb(9, 9, 9));
        s.pixels = BottomUp({Bytes({2, 1})});
        EXPECT_EQ(Pixels(Decode(BmpBytes(s))), (std::vector<TColor>{kP2, kP1}));
    }
}

// Bit masks inside the header for 52 and 56 bytes (56 with alpha) and from V4 on; after it
// for the other sizes.
TEST(Bitmap, BitMasksInsideOrAfterTheHeader) {
    for (quint32 size : {20u, 40u, 52u, 56u, 64u, 108u}) {
        SCOPED_TRACE(size);
        BmpLayout s(1, 1, 32, 3);
        s.headerSize = size;
        const bool alpha = size == 56 || size >= 108;
        s.masks = std::array<quint32, 4>{0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
        s.pixels = Bytes({1, 2, 3, 4});
        const Picture p = Decode(BmpBytes(s));
        EXPECT_EQ(Pixels(p), (std::vector<TColor>{0x030201}));
        EXPECT_EQ(p.pixels().format(), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        EXPECT_EQ(qAlpha(p.pixels().pixel(0, 0)), alpha ? 4 : 255);
    }
}

TEST(Bitmap, PixelsAtTheirOffset) {
    BmpLayout s(1, 1, 24);
    s.pixelOffset = 14 + 40 + 8;
    s.pixels = Bytes({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 30, 20, 10, 0});
    EXPECT_EQ(Pixels(Decode(BmpBytes(s))), (std::vector<TColor>{0x1E140A}));
}

TEST(Bitmap, ZeroBytesIsAnEmptyPicture) {
    const Picture p = Decode(QByteArray());
    EXPECT_TRUE(p.isBitmap());
    EXPECT_EQ(p.width(), 0);
    EXPECT_EQ(p.height(), 0);
}

TEST(Bitmap, DeclaredWithoutRowsOrColumns) {
    BmpLayout s(7, 0, 24);
    const Picture p = Decode(BmpBytes(s));
    EXPECT_TRUE(p.isBitmap());
    EXPECT_EQ(p.width(), 7);
    EXPECT_EQ(p.height(), 0);
}

// A broken file: the exception class and its exact message, and the check of the header that
// must refuse it (none where the rows are at fault).
struct Broken {
    const char* name;
    QByteArray bytes;
    enum { NotValid, ShortFile, OutOfResources } error;
    std::optional<BmpRefusal> reason;
};

// The header check's reason for an error; none for an error from anywhere else.
std::optional<BmpRefusal> ReasonOf(const Exception& e) {
    if (const auto* notValid = dynamic_cast<const EBmpNotValid*>(&e)) {
        return notValid->reason();
    }
    if (const auto* cut = dynamic_cast<const EBmpCut*>(&e)) {
        return cut->reason();
    }
    return std::nullopt;
}

BmpLayout Good24(int width = 2, int height = 2) {
    BmpLayout s(width, height, 24);
    s.pixels = QByteArray(8 * height, '\x40');
    return s;
}

QByteArray With(BmpLayout s, auto change) {
    change(s);
    return BmpBytes(s);
}

std::vector<Broken> BrokenFiles() {
    const QByteArray good = BmpBytes(Good24());
    QByteArray notBm = good;
    notBm[0] = 'b';
    QByteArray hugeHeader = good;
    hugeHeader[14] = hugeHeader[15] = hugeHeader[16] = hugeHeader[17] = '\xFF';
    BmpLayout rle(16, 16, 8, 1);
    rle.colorsUsed = 2;
    rle.palette = {kPalette[0], kPalette[1]};
    rle.pixels = Bytes({0, 1});
    BmpLayout tooLong = rle;
    tooLong.width = 0x7FFFFFF0;
    tooLong.height = 1;
    return {
        {"one byte", QByteArray("B"), Broken::ShortFile, BmpRefusal::FileHeaderCut},
        {"just the magic", QByteArray("BM"), Broken::ShortFile, BmpRefusal::FileHeaderCut},
        {"file header only", good.left(14), Broken::ShortFile, BmpRefusal::InfoHeaderCut},
        {"not BM", notBm, Broken::NotValid, BmpRefusal::NotBm},
        {"not BM and shorter than a file header", QByteArray("GIF89a"), Broken::ShortFile,
         BmpRefusal::FileHeaderCut},
        {"two planes", With(Good24(), [](BmpLayout& s) { s.planes = 2; }), Broken::NotValid,
         BmpRefusal::PlanesNotOne},
        {"no planes", With(Good24(), [](BmpLayout& s) { s.planes = 0; }), Broken::NotValid,
         BmpRefusal::PlanesNotOne},
        {"info header cut", good.left(14 + 20), Broken::ShortFile, BmpRefusal::InfoHeaderCut},
        {"info header beyond the file", hugeHeader, Broken::ShortFile, BmpRefusal::InfoHeaderCut},
        {"info header too small", With(Good24(), [](BmpLayout& s) { s.headerSize = 8; }),
         Broken::NotValid, BmpRefusal::UnknownHeaderSize},
        {"unknown header size", With(Good24(), [](BmpLayout& s) { s.headerSize = 65; }),
         Broken::NotValid, BmpRefusal::UnknownHeaderSize},
        {"header between the core and the shortest OS/2 2.x",
         With(Good24(), [](BmpLayout& s) { s.headerSize = 15; }), Broken::NotValid,
         BmpRefusal::UnknownHeaderSize},
        {"two bits a pixel", With(Good24(), [](BmpLayout& s) { s.bits = 2; }), Broken::NotValid,
         BmpRefusal::UnknownDepth},
        {"RLE8 on 24 bits", With(Good24(), [](BmpLayout& s) { s.compression = 1; }),
         Broken::NotValid, BmpRefusal::UnknownCompression},
        {"JPEG inside", With(Good24(), [](BmpLayout& s) { s.compression = 4; }), Broken::NotValid,
         BmpRefusal::UnknownCompression},
        {"most negative height",
         With(Good24(), [](BmpLayout& s) { s.height = std::numeric_limits<qint32>::min(); }),
         Broken::NotValid, BmpRefusal::HeightOutOfRange},
        {"negative width", With(Good24(), [](BmpLayout& s) { s.width = -2; }), Broken::NotValid,
         BmpRefusal::NegativeWidth},
        {"colour table cut", With(BmpLayout(1, 1, 8), [](BmpLayout& s) { s.palette = kPalette; }),
         Broken::ShortFile, BmpRefusal::ColorTableCut},
        {"colour table beyond the file",
         With(Good24(), [](BmpLayout& s) { s.bits = 8, s.colorsUsed = 0x40000000; }),
         Broken::ShortFile, BmpRefusal::ColorTableCut},
        {"colour table over 256 entries",
         With(Good24(),
              [](BmpLayout& s) { s.bits = 8, s.colorsUsed = 257, s.pixels.resize(2000); }),
         Broken::NotValid, BmpRefusal::ColorTableTooLarge},
        {"bit masks cut",
         With(Good24(), [](BmpLayout& s) { s.bits = 16, s.compression = 3, s.pixels.clear(); }),
         Broken::ShortFile, BmpRefusal::MasksCut},
        {"pixels cut", good.chopped(1), Broken::ShortFile, BmpRefusal::PixelsCut},
        {"pixels beyond the file", With(Good24(), [](BmpLayout& s) { s.pixelOffset = 1000; }),
         Broken::ShortFile, BmpRefusal::PixelsCut},
        {"huge picture in a tiny file",
         With(Good24(), [](BmpLayout& s) { s.width = 100000, s.height = 100000; }),
         Broken::ShortFile, BmpRefusal::PixelsCut},
        {"huge top-down picture in a tiny file",
         With(Good24(), [](BmpLayout& s) { s.width = 0x7FFFFFFF, s.height = -0x7FFFFFFF; }),
         Broken::ShortFile, BmpRefusal::PixelsCut},
        {"a row longer than an image holds", BmpBytes(tooLong), Broken::OutOfResources,
         std::nullopt},
    };
}

TEST(Bitmap, BrokenFilesRaiseTheirErrors) {
    for (const Broken& b : BrokenFiles()) {
        SCOPED_TRACE(b.name);
        try {
            Decode(b.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(b.error, Broken::NotValid);
            EXPECT_EQ(e.message(), "Bitmap image is not valid");
            EXPECT_EQ(ReasonOf(e), b.reason);
        } catch (const EReadError& e) {
            EXPECT_EQ(b.error, Broken::ShortFile);
            EXPECT_EQ(e.message(), "Stream read error");
            EXPECT_EQ(ReasonOf(e), b.reason);
        } catch (const EOutOfResources& e) {
            EXPECT_EQ(b.error, Broken::OutOfResources);
            EXPECT_EQ(e.message(), "Out of system resources");
            EXPECT_EQ(ReasonOf(e), b.reason);
        }
    }
}

TEST(Bitmap, RunLengthBeyondTheMemoryLimit) {
    // 64 MB of pixels from a file of a few bytes.
    BmpLayout s(8192, 8192, 8, 1);
    s.colorsUsed = 1;
    s.palette = {kPalette[0]};
    s.pixels = Bytes({0, 1});
    const QByteArray bytes = BmpBytes(s);
    EXPECT_THROW(Decode(bytes, (qint64(64) << 20) - 1), EOutOfResources);
    const Picture p = Decode(bytes, qint64(64) << 20);
    EXPECT_EQ(p.width(), 8192);
    EXPECT_EQ(p.pixel(8191, 8191), kP0);
}

}  // namespace
