// The memory bound shared by the pictures of a batch, and what each input reserves from it.
#include "cli/picturebudget.h"
#include "cli/picturebytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <atomic>
#include <optional>
#include <thread>

#include "bmpbytes.h"
#include "output/dataformats.h"
#include "output/spritelayout.h"
#include "pictures.h"

namespace {

TEST(PictureBudget, AReservationWaitsUntilTheBytesAreGivenBack) {
    PictureBudget budget(100);
    std::optional<PictureBudget::Reservation> whole = budget.reserve(100);
    std::atomic<bool> givenBack{false};
    bool sawGivenBack = false;
    std::thread other([&] {
        const PictureBudget::Reservation half = budget.reserve(50);
        sawGivenBack = givenBack.load();
    });
    givenBack = true;
    whole.reset();
    other.join();
    EXPECT_TRUE(sawGivenBack);
}

TEST(PictureBudget, ReservationsAddUpAndMoreThanTheWholeTakesTheWhole) {
    PictureBudget budget(100);
    {
        // Each would wait for ever if the bytes before it were counted wrongly.
        const PictureBudget::Reservation a = budget.reserve(40);
        const PictureBudget::Reservation b = budget.reserve(60);
        const PictureBudget::Reservation none = budget.reserve(0);
    }
    PictureBudget::Reservation over = budget.reserve(1000);  // the whole, not a wait for ever
    PictureBudget::Reservation moved = std::move(over);
    moved = PictureBudget::Reservation();
    const PictureBudget::Reservation all = budget.reserve(100);
}

QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

struct PeekCase {
    const char* name;
    QByteArray bytes;
    qint64 expected;  // -1: the limit
    qint64 passing = 0;
};

void PrintTo(const PeekCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr qint64 kLimit = qint64(1) << 20;

class PictureBytes : public ::testing::TestWithParam<PeekCase> {};

TEST_P(PictureBytes, FollowTheHeaderOrTakeTheWholeLimit) {
    const PeekCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("picture")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    file.close();
    const DeclaredPicture declared = DeclaredPictureOf(file.fileName(), kLimit);
    EXPECT_EQ(declared.bytes, c.expected < 0 ? kLimit : c.expected);
    EXPECT_EQ(declared.passing, c.passing);
}

constexpr QRgb kGray = 0xFFA0A0A4;  // Qt::gray

QByteArray Bmp24() {
    BmpLayout layout(10, 2, 24);
    layout.pixels = QByteArray(2 * 32, '\x40');
    return BmpBytes(layout);
}

// 1024 x 1024 pixels in a few bytes: a run-length file's length says nothing of its pixels.
QByteArray LargeRunLengthBmp() {
    BmpLayout layout(1024, 1024, 8, 1);
    layout.colorsUsed = 1;
    layout.palette = {qRgb(0, 0, 0)};
    layout.pixels = QByteArray::fromHex("0001");  // the end of the picture
    return BmpBytes(layout);
}

QByteArray Bmp8TopDown() {
    BmpLayout layout(7, -3, 8);
    layout.colorsUsed = 2;
    layout.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    layout.pixels = QByteArray(3 * 8, '\1');
    return BmpBytes(layout);
}

// A logical screen of 300 x 200, which Qt's reader draws on, and a first image of one pixel.
QByteArray GifScreen() {
    return QByteArray::fromHex(
        "4749463839612c01c800800000000000ffffff2c000000000100010000020244"
        "01003b");
}

// Its decoder holds two bytes a component a pixel (three components) beside the picture.
QByteArray ProgressiveJpeg() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(Filled(64, 48, kGray)));
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, PictureBytes,
    ::testing::Values(
        PeekCase{"Bmp24", Bmp24(), 10 * 2 * 4}, PeekCase{"Bmp8TopDown", Bmp8TopDown(), 7 * 3 * 4},
        // Decoded in the helper: in passing its copy of the picture, or its decoder's buffers
        // when they are more.
        PeekCase{"Png", Encoded(Filled(30, 20, kGray, QImage::Format_RGB32), "PNG"), 30 * 20 * 4,
                 30 * 20 * 4},
        PeekCase{"PngGray", Encoded(Filled(30, 20, kGray, QImage::Format_Grayscale8), "PNG"),
                 30 * 20 * 4, 30 * 20 * 4},
        PeekCase{"Png16Bit", Encoded(Filled(30, 20, kGray, QImage::Format_RGBA64), "PNG"),
                 30 * 20 * 8, 30 * 20 * 8},
        PeekCase{"GifScreen", GifScreen(), 300 * 200 * 4, 300 * 200 * 4},
        PeekCase{"ProgressiveJpeg", ProgressiveJpeg(), 64 * 48 * 4, 64 * 48 * 3 * 2},
        PeekCase{"OverTheLimit", LargeRunLengthBmp(), -1}, PeekCase{"Empty", QByteArray(), 0},
        PeekCase{"BmpRefused", BmpBytes(BmpLayout(10, 2, 7)), 0},
        PeekCase{"NoPicture", "This is not a picture at all.", -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PictureBytes, StreamsAndMissingFilesTakeTheWholeLimitUnread) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo.bmp"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(DeclaredPictureOf(fifo, kLimit).bytes, kLimit);  // not opened: no wait for a writer
    EXPECT_EQ(DeclaredPictureOf(dir.filePath(QStringLiteral("missing.bmp")), kLimit).bytes, kLimit);
    EXPECT_EQ(DeclaredPictureOf(dir.path(), kLimit).bytes, kLimit);
}

// The shapes that make the most text a byte: a sheet of one-pixel tiles (a comment for each
// tile's plane), one-byte rows on lines of their own in binary, words far wider than the
// picture, the mask's rows among the planes'.
TEST(SourceTextBound, HoldsTheTextTheWritersMake) {
    const PictureFigures shapes[] = {
        {100, 40, 3, 13}, {1, 1, 3, 1, 4000}, {1, 50, 2, 1}, {9, 3, 1, 2, 70}};
    const Arrangement arrangements[] = {{},
                                        {RowOrder::Interlaced, 0},
                                        {RowOrder::Planes, 16},
                                        {RowOrder::Interlaced, 8},
                                        {RowOrder::Masked, 32}};
    for (const PictureFigures& f : shapes) {
        const qsizetype tiles = f.isSheet() ? f.tiles : 1;
        const QByteArray bin(tiles * f.tileSize(), '\xA5');
        const QByteArray mask(tiles * f.planeSize(), '\x5A');
        for (const Arrangement& a : arrangements) {
            const QByteArray bytes = a.plain() ? bin : ArrangeRows(bin, mask, f, a);
            for (const AsmStyle style :
                 {AsmStyle::Tasm, AsmStyle::Z80, AsmStyle::Gas, AsmStyle::Motorola}) {
                for (const bool rows : {false, true}) {
                    const SourceLayout layout{style, rows, a, style == AsmStyle::Gas};
                    const qint64 bound = SourceTextBound(f, layout);
                    const QString what = QStringLiteral(
                                             "%1 x %2, tiles %3, word %4, order %5, "
                                             "style %6, rows %7")
                                             .arg(f.width)
                                             .arg(f.height)
                                             .arg(f.tiles)
                                             .arg(a.word)
                                             .arg(int(a.order))
                                             .arg(int(style))
                                             .arg(rows);
                    EXPECT_LE(FormatCHeader("a_sprite", f, bytes, layout).size(), bound)
                        << what.toStdString();
                    EXPECT_LE(FormatAsm("a_sprite", f, bytes, layout).size(), bound)
                        << what.toStdString();
                }
            }
        }
    }
}

// Not so generous that a plain picture's header is refused where it fits: about its text.
TEST(SourceTextBound, IsNearThePlainTextOfALargePicture) {
    const PictureFigures f{4000, 3000, 3, 500};
    const QByteArray bin(f.tileSize(), '\xA5');
    const qint64 text = FormatCHeader("photo", f, bin, SourceLayout{}).size();
    EXPECT_LT(SourceTextBound(f, SourceLayout{}), text * 5 / 4);
}

}  // namespace
