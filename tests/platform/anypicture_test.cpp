// The converter's loader: the format from the content whatever the name, the same pixels from
// every lossless format, alpha kept beside the colour, the memory bound before decoding, and
// the errors of what no reader takes.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <optional>

#include "corpusfiles.h"
#include "expectraises.h"
#include "formatpicture.h"
#include "pictures.h"
#include "platform/errors/exceptions.h"
#include "platform/pictures/anypicture.h"
#include "platform/pictures/imagechecks.h"
#include "platform/pictures/imageprocess.h"

namespace {

Picture Decode(QByteArray bytes, NamedAs named = NamedAs::Other,
               qint64 memoryLimit = qint64(1) << 30) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return DecodeAnyPicture(buffer, named, memoryLimit);
}

QByteArray Fixture(const char* name) {
    return Contents(QStringLiteral(PENUMBRIX_FORMATS "/%1").arg(QLatin1String(name)));
}

// The file `name` in `dir` holding `bytes`; its path.
QString WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    QFile file(dir.filePath(QLatin1String(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

// Every pixel's colour and alpha, as a list that a failure prints readably.
std::vector<std::string> PixelsOf(const QImage& image) {
    std::vector<std::string> pixels;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            pixels.push_back(QString::number(image.pixel(x, y), 16).toStdString());
        }
    }
    return pixels;
}

struct LosslessCase {
    const char* name;
    FormatPalette palette;
    const char* writer;   // Qt's writer of the format, or nullptr for the fixture
    const char* fixture;  // in tests/data/formats
};

void PrintTo(const LosslessCase& c, std::ostream* os) {
    *os << c.name;
}

QByteArray BytesOf(const LosslessCase& c) {
    return c.writer ? ImageBytes(FormatPicture(c.palette), c.writer) : Fixture(c.fixture);
}

class Lossless : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(Lossless, GivesThePicturesColoursOpaque) {
    const QByteArray bytes = BytesOf(GetParam());
    ASSERT_FALSE(bytes.isEmpty());

    // A fixture's name is its hint, as a file's is.
    const char* fixture = GetParam().fixture;
    const Picture loaded =
        Decode(bytes, fixture ? NamedAsOf(QLatin1String(fixture)) : NamedAs::Other);

    ASSERT_TRUE(loaded.isBitmap());
    EXPECT_EQ(PixelsOf(loaded.pixels()), PixelsOf(FormatPicture(GetParam().palette)));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Lossless,
    ::testing::Values(
        LosslessCase{"png", FormatPalette::Colour, "png", nullptr},
        LosslessCase{"gif", FormatPalette::Colour, nullptr, "picture.gif"},
        LosslessCase{"tga", FormatPalette::Colour, nullptr, "picture.tga"},
        LosslessCase{"tga_topdown", FormatPalette::Colour, nullptr, "picture-topdown.tga"},
        // Qt's reader takes none of these: our own decoder does.
        LosslessCase{"tga_rle", FormatPalette::Colour, nullptr, "picture-rle.tga"},
        LosslessCase{"tga_rgba_rle", FormatPalette::Colour, nullptr, "picture-rgba-rle.tga"},
        LosslessCase{"tga_mapped_rle", FormatPalette::Colour, nullptr, "picture-mapped-rle.tga"},
        LosslessCase{"tga_gray_rle", FormatPalette::Gray, nullptr, "picture-gray-rle.tga"},
        LosslessCase{"tga_without_footer", FormatPalette::Colour, nullptr, "imagemagick.tga"},
        LosslessCase{"tga_without_footer_rle", FormatPalette::Colour, nullptr,
                     "imagemagick-rle.tga"},
        LosslessCase{"tga_without_footer_mapped", FormatPalette::Colour, nullptr,
                     "imagemagick-mapped.tga"},
        LosslessCase{"tiff", FormatPalette::Colour, "tiff", nullptr},
        LosslessCase{"webp", FormatPalette::Colour, "webp", nullptr},
        LosslessCase{"ppm", FormatPalette::Colour, "ppm", nullptr},
        LosslessCase{"pgm", FormatPalette::Gray, "pgm", nullptr},
        LosslessCase{"pbm", FormatPalette::BlackWhite, "pbm", nullptr},
        LosslessCase{"xpm", FormatPalette::Colour, "xpm", nullptr},
        LosslessCase{"xbm", FormatPalette::BlackWhite, "xbm", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture with alpha keeps each pixel's colour as stored beside its alpha, straight, also
// where it is fully transparent; one without alpha has none.
TEST(AnyPicture, KeepsAlphaStraightBesideTheColour) {
    QImage straight(4, 1, QImage::Format_ARGB32);
    const QRgb pixels[] = {qRgba(0x12, 0x34, 0x56, 0), qRgba(0xFE, 0x80, 0x01, 1),
                           qRgba(0x7F, 0x80, 0x81, 128), qRgba(0xAB, 0xCD, 0xEF, 255)};
    for (int x = 0; x < 4; ++x) {
        straight.setPixel(x, 0, pixels[x]);
    }
    QImage palette(4, 1, QImage::Format_Indexed8);
    palette.setColorTable({pixels[0], pixels[1], pixels[2], pixels[3]});
    for (int x = 0; x < 4; ++x) {
        palette.setPixel(x, 0, uint(x));
    }
    QImage deep = straight.convertToFormat(QImage::Format_RGBA64);  // 16 bits a channel

    for (const QImage& image : {straight, palette, deep}) {
        const Picture loaded = Decode(ImageBytes(image, "png"));

        ASSERT_TRUE(loaded.isBitmap());
        EXPECT_EQ(loaded.pixels().format(), QImage::Format_ARGB32) << image.format();
        EXPECT_EQ(PixelsOf(loaded.pixels()), PixelsOf(straight)) << image.format();
    }

    const Picture opaque = Decode(ImageBytes(FormatPicture(FormatPalette::Gray), "pgm"));
    EXPECT_FALSE(opaque.pixels().hasAlphaChannel());
    EXPECT_EQ(opaque.pixels().format(), QImage::Format_RGB32);  // from 8-bit gray
}

// The name does not decide: a PNG named .bmp or without an extension loads by its content, a
// BMP named .png goes through our own decoder (its error for a cut file is ours), and only
// icons and metafiles go by their extension.
TEST(AnyPicture, FormatComesFromTheContent) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const char* name, const QByteArray& bytes) {
        return WriteFile(dir, name, bytes);
    };
    const QByteArray png = ImageBytes(FormatPicture(), "png");
    const QByteArray bmp = ImageBytes(FormatPicture(), "bmp");

    for (const char* name : {"png.bmp", "png", "png.PNG", "png.jpg"}) {
        const Picture loaded = LoadAnyPicture(write(name, png));
        EXPECT_EQ(PixelsOf(loaded.pixels()), PixelsOf(FormatPicture())) << name;
    }
    EXPECT_EQ(PixelsOf(LoadAnyPicture(write("bmp.png", bmp)).pixels()), PixelsOf(FormatPicture()));
    ExpectRaises<EReadError>([&] { LoadAnyPicture(write("cut.png", bmp.left(40))); },
                             "Stream read error");
    ExpectRaises<EInvalidGraphic>([&] { LoadAnyPicture(write("png.ico", png)); },
                                  "Icon image is not valid");
    ExpectRaises<EFOpenError>(
        [&] { LoadAnyPicture(dir.filePath("missing.png")); },
        QStringLiteral("Cannot open file %1").arg(dir.filePath("missing.png")));

    // An icon is an icon whatever its name: drawn, without pixels to convert.
    const Picture icon = LoadAnyPicture(write("icon.png", ImageBytes(FormatPicture(), "ico")));
    EXPECT_EQ(icon.kind(), Picture::Kind::Icon);
}

TEST(AnyPicture, SmallPictureLoadsAtOnceOrIsLeftToTheLoad) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const char* name, const QByteArray& bytes) {
        return WriteFile(dir, name, bytes);
    };
    constexpr qint64 kBound = 1 << 20;
    // The same picture as the load gives, whatever the name; one load after another, by the
    // helper that the first started.
    const int helpers = ImageDecoders().started();
    for (const char* name : {"small.png", "small.bmp", "small"}) {
        const QString path = write(name, ImageBytes(FormatPicture(), "png"));
        const std::optional<Picture> small = LoadSmallPicture(path, kBound);
        ASSERT_TRUE(small) << name;
        EXPECT_EQ(PixelsOf(small->pixels()), PixelsOf(LoadAnyPicture(path).pixels())) << name;
    }
    EXPECT_LE(ImageDecoders().started() - helpers, 1);
    // Left to the load: what our own decoders read, an icon by its name, what no reader takes,
    // a picture beyond the bound, a file too large to read whole, and a missing file.
    QImage large(600, 600, QImage::Format_RGB32);
    large.fill(Qt::gray);
    QImage wide = Noise(QImage(300, 100, QImage::Format_RGB32), 3);
    const struct {
        const char* name;
        QByteArray bytes;
    } left[] = {
        {"picture.bmp", ImageBytes(FormatPicture(), "bmp")},
        {"picture.tga", Fixture("picture.tga")},
        {"picture.ico", ImageBytes(FormatPicture(), "png")},
        {"notes.png", "no picture at all"},
        {"empty.png", {}},
        {"large.png", ImageBytes(large, "png")},
        {"noise.png", ImageBytes(wide, "png")},
    };
    ASSERT_GT(left[6].bytes.size(), 64 * 1024);
    for (const auto& c : left) {
        EXPECT_FALSE(LoadSmallPicture(write(c.name, c.bytes), kBound)) << c.name;
    }
    EXPECT_FALSE(LoadSmallPicture(dir.filePath("missing.png"), kBound));
}

struct RefusedCase {
    const char* name;
    QByteArray (*bytes)();  // made in the test, where a missing fixture can fail it
    NamedAs named;
    const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, WithTheMessageOfItsCase) {
    const RefusedCase& c = GetParam();
    const QByteArray bytes = c.bytes();
    ExpectRaises<EInvalidGraphic>([&] { Decode(bytes, c.named); }, QLatin1String(c.message));
}

QByteArray Text() {
    return "This is not a picture at all.";
}

// A picture with enough data that a cut leaves its header whole.
QByteArray NoiseIn(const char* format) {
    return ImageBytes(Noise(Filled(64, 48, 0), 1), format);
}

// A progressive JPEG with its last scan repeated until it has `scans` scans: libjpeg takes
// each again, warning only of an inconsistent progression.
QByteArray JpegOfScans(int scans) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(Noise(Filled(64, 48, 0), 1)));
    const int written = int(jpeg.count("\xff\xda"));
    const qsizetype last = jpeg.lastIndexOf("\xff\xda");
    const QByteArray scan = jpeg.mid(last, jpeg.size() - 2 - last);
    return jpeg.chopped(2) + scan.repeated(scans - written) + jpeg.right(2);
}

// The first `percent` of the bytes.
QByteArray Cut(const QByteArray& bytes, int percent) {
    return bytes.left(bytes.size() * percent / 100);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, Refused,
    ::testing::Values(
        RefusedCase{"Text", Text, NamedAs::Other, "Unknown picture format"},
        RefusedCase{"TextNamedBmp", Text, NamedAs::Bitmap, "Bitmap image is not valid"},
        RefusedCase{"Empty", [] { return QByteArray(); }, NamedAs::Other, "Unknown picture format"},
        // Without the footer only the name tells a TGA file; without it the icon reader
        // claims the file, and fails.
        RefusedCase{"TgaWithoutFooter", [] { return Fixture("picture.tga").chopped(26); },
                    NamedAs::Other, "Unknown picture format"},
        RefusedCase{"TgaRunLengthCut", [] { return Fixture("imagemagick-rle.tga").left(60); },
                    NamedAs::Tga, "TGA image is not valid"},
        RefusedCase{"TgaRunLengthCutWithFooter",
                    [] {
                        const QByteArray tga = Fixture("picture-rle.tga");
                        return tga.left(60) + tga.right(26);
                    },
                    NamedAs::Other, "TGA image is not valid"},
        // Plain true colour cut short: once read on past the end a byte at a time (minutes
        // for a large picture) and taken with whatever that gave.
        RefusedCase{"TgaPlainCutWithFooter",
                    [] {
                        const QByteArray tga = Fixture("picture.tga");
                        return tga.left(40) + tga.right(26);
                    },
                    NamedAs::Other, "TGA image is not valid"},
        // A fuzzer's find: a header of no picture, then the footer.
        RefusedCase{"TgaNoPictureWithFooter",
                    [] {
                        return QByteArray::fromHex(
                            "0001020146494c00ff0040000000000018000202"
                            "40a500105a0f480003ff000000545255455649"
                            "53494f4e2d5846494c452e00");
                    },
                    NamedAs::Tga, "TGA image is not valid"},
        RefusedCase{"TgaIndexOutsideTheMap",
                    [] {
                        QByteArray tga = Fixture("imagemagick-mapped.tga");
                        tga[5] = 2;  // two map entries of eight: the stream is read as indexes
                        tga[6] = 0;
                        return tga;
                    },
                    NamedAs::Tga, "TGA image is not valid"},
        RefusedCase{"Drawing",
                    [] {
                        return QByteArray(
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                            "width=\"4\" height=\"4\"/>");
                    },
                    NamedAs::Other, "Unknown picture format"},
        RefusedCase{"PngCut", [] { return ImageBytes(FormatPicture(), "png").left(60); },
                    NamedAs::Other, "PNG image is not valid"},
        RefusedCase{"GifCut", [] { return Fixture("picture.gif").left(30); }, NamedAs::Other,
                    "GIF image is not valid"},
        // Cut where the readers fill in the rest and say they succeeded: libjpeg warns, the
        // GIF and XBM readers say nothing.
        RefusedCase{"JpegCut", [] { return Cut(NoiseIn("jpeg"), 60); }, NamedAs::Other,
                    "JPEG image is not valid"},
        RefusedCase{"GifCutInItsData", [] { return Cut(Fixture("picture.gif"), 80); },
                    NamedAs::Other, "GIF image is not valid"},
        RefusedCase{"XbmCut", [] { return Cut(NoiseIn("xbm"), 10); }, NamedAs::Other,
                    "XBM image is not valid"},
        RefusedCase{"XbmCutAfterItsHeader", [] { return Cut(NoiseIn("xbm"), 90); }, NamedAs::Other,
                    "XBM image is not valid"},
        // Each scan is decoded over the whole picture: thousands cost minutes.
        RefusedCase{"JpegOfTooManyScans", [] { return JpegOfScans(kMostJpegScans + 1); },
                    NamedAs::Other, "JPEG image is not valid"},
        // Formats that Qt's plugins read but the programs do not document.
        RefusedCase{"Wbmp", [] { return NoiseIn("wbmp"); }, NamedAs::Other,
                    "Unknown picture format"},
        RefusedCase{"Icns", [] { return NoiseIn("icns"); }, NamedAs::Other,
                    "Unknown picture format"}),
    [](const auto& info) { return std::string(info.param.name); });

// The fuzzer's TGA finds: each read on past the end of its few bytes for a minute or more.
TEST(AnyPicture, FuzzFoundTgaFilesAreRefusedAsTga) {
    const QStringList files =
        FilesUnder(QStringLiteral(PENUMBRIX_FUZZ_CORPUS), {QStringLiteral("regress-tga-*.tga")});
    ASSERT_EQ(files.size(), 4);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        for (NamedAs named : {NamedAs::Other, NamedAs::Tga}) {
            ExpectRaises<EInvalidGraphic>([&] { Decode(Contents(file), named); },
                                          QStringLiteral("TGA image is not valid"));
        }
    }
}

// The whole files of the cut ones above decode.
TEST(AnyPicture, UncutFilesDecode) {
    for (const char* format : {"jpeg", "xbm"}) {
        EXPECT_EQ(Decode(NoiseIn(format)).width(), 64) << format;
    }
    EXPECT_EQ(Decode(Fixture("picture.gif")).width(), 13);
    EXPECT_EQ(Decode(JpegOfScans(kMostJpegScans)).width(), 64);
}

// libpng takes and clears what a chunk declares before it reads it: a chunk longer than what
// is left of its file is refused before a reader sees the file (a fuzzer's find: 590 bytes that
// cost a gigabyte and seconds of CPU, three times over, before the load failed).
TEST(AnyPicture, PngChunkLongerThanItsFileIsRefusedUnread) {
    const QByteArray png = ImageBytes(FormatPicture(), "png");
    const auto withChunk = [&](const char* length) {  // a text chunk after the header's
        return png.left(33) + QByteArray::fromHex(length) + QByteArray("tEXtk\0v\0\0\0\0", 11) +
               png.mid(33);
    };
    const struct {
        const char* name;
        QByteArray bytes;
        bool fits;
    } cases[] = {
        {"whole", png, true},
        {"beyond its file", withChunk("40000000"), false},
        {"past 31 bits", withChunk("80000003"), false},
        {"fitting", withChunk("00000003"), true},
        {"cut in its pixels", png.chopped(20), false},
        {"cut between chunks", png.left(33), true},
        {"bytes after its end", png + "junk", true},
        {"no PNG", "no picture at all", true},
    };
    for (const auto& c : cases) {
        // In memory, and in a file, whose chunk heads are read from its descriptor.
        QByteArray bytes = "before" + c.bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QTemporaryFile file;
        ASSERT_TRUE(file.open() && file.write(bytes) == bytes.size());
        for (QIODevice* device :
             {static_cast<QIODevice*>(&buffer), static_cast<QIODevice*>(&file)}) {
            device->seek(10);
            EXPECT_EQ(PngChunksFit(*device, 6), c.fits) << c.name;
            EXPECT_EQ(device->pos(), 10) << c.name;
        }
    }
    ExpectRaises<EInvalidGraphic>([&] { Decode(withChunk("40000000")); },
                                  QStringLiteral("PNG image is not valid"));
    EXPECT_EQ(Decode(withChunk("00000003")).image(), Decode(png).image());
}

// Qt's readers refuse pictures over a limit of their own even while they only look at the
// content; a 6000 x 6000 XBM is over Qt's first limit, and within ours.
TEST(AnyPicture, LargePictureIsSniffedWithinOurLimit) {
    QImageReader::setAllocationLimit(128);  // as a program starts
    const QByteArray xbm = ImageBytes(Filled(6000, 6000, 0xffffffff, QImage::Format_Mono), "xbm");

    const Picture loaded = Decode(xbm);

    EXPECT_EQ(loaded.width(), 6000);
    EXPECT_EQ(loaded.height(), 6000);
}

TEST(AnyPicture, EmptyFileNamedBmpIsAnEmptyPicture) {
    const Picture loaded = Decode(QByteArray(), NamedAs::Bitmap);

    EXPECT_TRUE(loaded.isBitmap());
    EXPECT_EQ(loaded.width(), 0);
    EXPECT_EQ(loaded.height(), 0);
}

// The size in the header is checked before the pixels are decoded: a file of a few bytes
// that declares a huge picture is refused with our error, not left to fail in the reader.
TEST(AnyPicture, MemoryBoundRefusesBeforeDecoding) {
    const QByteArray png = ImageBytes(FormatPicture(), "png");  // 13 x 5 in 32 bits: 260 bytes

    EXPECT_TRUE(Decode(png, NamedAs::Other, 260).isBitmap());
    ExpectRaises<EOutOfResources>([&] { Decode(png, NamedAs::Other, 259); },
                                  "Out of system resources");
    ExpectRaises<EOutOfResources>(
        [&] { Decode(Fixture("huge-header.png"), NamedAs::Other, PictureMemoryLimit()); },
        "Out of system resources");
    // 35 bytes: a logical screen of 16200 x 16200, which Qt's reader draws, and an image of
    // one pixel, which is the size it reports.
    const QByteArray screen = QByteArray::fromHex(
        "474946383961483f483f800000000000ffffff2c000000000100010000020244"
        "01003b");
    ExpectRaises<EOutOfResources>([&] { Decode(screen, NamedAs::Other, 1 << 29); },
                                  "Out of system resources");
    // A progressive JPEG's decoder holds two bytes a component a pixel until its last scan:
    // 64 x 48 pixels take 12288 bytes, and their coefficients 18432 more.
    const QByteArray progressive = JpegOfScans(10);
    EXPECT_TRUE(Decode(progressive, NamedAs::Other, 12288 + 18432).isBitmap());
    ExpectRaises<EOutOfResources>([&] { Decode(progressive, NamedAs::Other, 20000); },
                                  "Out of system resources");
}

// A GIF of one pixel on a logical screen of `width` x `height`, which Qt's reader draws it on.
QByteArray GifOnScreen(quint16 width, quint16 height) {
    QByteArray gif = QByteArray::fromHex(
        "47494638396100000000800000000000ffffff2c000000000100010000020244"
        "01003b");
    gif[6] = char(width & 0xFF);
    gif[7] = char(width >> 8);
    gif[8] = char(height & 0xFF);
    gif[9] = char(height >> 8);
    return gif;
}

TEST(AnyPicture, GifScreenFarBeyondItsFirstImageIsRefused) {
    // Background up to 64 times the image's reach is drawn; beyond, it is no file's picture.
    const Picture padded = Decode(GifOnScreen(8, 8), NamedAs::Other, PictureMemoryLimit());
    EXPECT_EQ(QSize(padded.width(), padded.height()), QSize(8, 8));
    ExpectRaises<EInvalidGraphic>(
        [&] { Decode(GifOnScreen(9, 8), NamedAs::Other, PictureMemoryLimit()); },
        "GIF image is not valid");
    ExpectRaises<EInvalidGraphic>(
        [&] { Decode(GifOnScreen(16200, 16200), NamedAs::Other, PictureMemoryLimit()); },
        "GIF image is not valid");
}

}  // namespace
