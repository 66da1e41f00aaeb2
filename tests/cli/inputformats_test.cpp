// penumbrix-convert on pictures in other formats than BMP: each lossless format gives exactly
// the bytes of the same picture saved as a 24-bit BMP, whatever the file is named.
#include <gtest/gtest.h>

#include "clifixture.h"
#include "corpusfiles.h"
#include "formatpicture.h"
#include "pictures.h"
#include "sanitized.h"

namespace {

class InputFormats : public Cli {
protected:
    // The three BIN files of `name` converted with -m all: "<bw>|<g4>|<g8>".
    QByteArray converted(const QString& name) const {
        const Outcome r = run({"-q", "-m", "all", name});
        EXPECT_EQ(r.exitCode, 0) << name.toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(r.err, "");
        const QString base = name.left(name.lastIndexOf(QLatin1Char('.')));
        return read(base + ".bw.bin") + '|' + read(base + ".g4.bin") + '|' + read(base + ".g8.bin");
    }

    // The same of the picture saved as a 24-bit BMP file.
    QByteArray convertedAsBmp(const QImage& image) const {
        const QByteArray bmp = ImageBytes(image.convertToFormat(QImage::Format_RGB888), "bmp");
        EXPECT_EQ(bmp.mid(28, 2), QByteArray("\x18\x00", 2));  // 24 bits a pixel
        writeFile("reference.bmp", bmp);
        return converted("reference.bmp");
    }
};

struct FormatCase {
    const char* name;
    FormatPalette palette;
    const char* writer;   // Qt's writer of the format, or nullptr for the fixture
    const char* fixture;  // in tests/data/formats
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class LosslessFormats : public InputFormats, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(LosslessFormats, GiveTheBytesOfTheSamePictureAsBmp) {
    const FormatCase& c = GetParam();
    const QByteArray bytes =
        c.writer ? ImageBytes(FormatPicture(c.palette), c.writer)
                 : Contents(QStringLiteral(PENUMBRIX_FORMATS "/%1").arg(QLatin1String(c.fixture)));
    ASSERT_FALSE(bytes.isEmpty());
    writeFile(QStringLiteral("picture.%1").arg(QLatin1String(c.name)), bytes);

    const QByteArray expected = convertedAsBmp(FormatPicture(c.palette));

    EXPECT_EQ(converted(QStringLiteral("picture.%1").arg(QLatin1String(c.name))), expected);
    EXPECT_EQ(expected.size(), 10 + 20 + 30 + 2);  // 2 bytes a row, 5 rows, 1 to 3 planes
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LosslessFormats,
    ::testing::Values(FormatCase{"png", FormatPalette::Colour, "png", nullptr},
                      FormatCase{"gif", FormatPalette::Colour, nullptr, "picture.gif"},
                      FormatCase{"tga", FormatPalette::Colour, nullptr, "picture.tga"},
                      FormatCase{"tiff", FormatPalette::Colour, "tiff", nullptr},
                      FormatCase{"webp", FormatPalette::Colour, "webp", nullptr},
                      FormatCase{"ppm", FormatPalette::Colour, "ppm", nullptr},
                      FormatCase{"pgm", FormatPalette::Gray, "pgm", nullptr},
                      FormatCase{"pbm", FormatPalette::BlackWhite, "pbm", nullptr},
                      FormatCase{"xpm", FormatPalette::Colour, "xpm", nullptr},
                      FormatCase{"xbm", FormatPalette::BlackWhite, "xbm", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The name does not decide: a PNG named .bmp (which once went the streamed BMP way), one
// without an extension and one on standard input all convert; so does a BMP named .png.
TEST_F(InputFormats, PictureLoadsWhateverItIsNamed) {
    const QByteArray png = ImageBytes(FormatPicture(), "png");
    const QByteArray expected = convertedAsBmp(FormatPicture());
    writeFile("sprite.bmp", png);
    writeFile("sprite", png);
    writeFile("bitmap.png", ImageBytes(FormatPicture(), "bmp"));

    EXPECT_EQ(converted("sprite.bmp"), expected);
    EXPECT_EQ(converted("sprite"), expected);
    EXPECT_EQ(converted("bitmap.png"), expected);

    const Outcome r = run({"-q", "-m", "g8", "-"}, png);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(read("stdin.g8.bin"), expected.split('|')[2]);
}

// TGA as Pillow and ImageMagick write it, plain and run-length, with a colour map, with and
// without the 2.0 footer: the extension names the format that the content does not.
TEST_F(InputFormats, EveryTgaGivesTheBytesOfTheSamePictureAsBmp) {
    const QByteArray expected = convertedAsBmp(FormatPicture());
    const char* const fixtures[] = {
        "picture.tga",          "picture-topdown.tga",    "picture-rle.tga",
        "picture-rgba-rle.tga", "picture-mapped-rle.tga", "imagemagick.tga",
        "imagemagick-rle.tga",  "imagemagick-mapped.tga"};
    for (const char* fixture : fixtures) {
        writeFile(fixture, Contents(QStringLiteral(PENUMBRIX_FORMATS "/%1").arg(fixture)));
        EXPECT_EQ(converted(fixture), expected) << fixture;
    }
    writeFile("gray.tga", Contents(QStringLiteral(PENUMBRIX_FORMATS "/picture-gray-rle.tga")));
    EXPECT_EQ(converted("gray.tga"), convertedAsBmp(FormatPicture(FormatPalette::Gray)));

    // Without the footer and without the name nothing says TGA.
    writeFile("nameless", Contents(QStringLiteral(PENUMBRIX_FORMATS "/imagemagick-rle.tga")));
    const Outcome r = run({"-q", "-m", "bw", "nameless"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "penumbrix-convert: nameless: Unknown picture format.\n");
}

// JPEG is lossy: only that it converts, at its size.
TEST_F(InputFormats, JpegConvertsAtItsSize) {
    writeFile("photo.jpg", ImageBytes(FormatPicture(), "jpeg"));

    const Outcome info = run({"-m", "g4", "-i", "photo.jpg"});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_EQ(info.out,
              "photo.jpg: width 13, height 5\n"
              "  g4: planes 2, bytes per row 2, file size 20\n");
    EXPECT_EQ(info.err, "Read 1 picture.\n");

    EXPECT_EQ(run({"-q", "photo.jpg"}).exitCode, 0);
    EXPECT_EQ(read("photo.g8.bin").size(), 30);
}

// Alpha does not count: each pixel converts by its stored colour, also where it is fully
// transparent.
TEST_F(InputFormats, PngWithAlphaConvertsByTheStoredColour) {
    QImage translucent = FormatPicture().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); ++y) {
        for (int x = 0; x < translucent.width(); ++x) {
            const QRgb c = translucent.pixel(x, y);
            translucent.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), (x * 41 + y) % 256));
        }
    }
    writeFile("sprite.png", ImageBytes(translucent, "png"));

    EXPECT_EQ(converted("sprite.png"), convertedAsBmp(FormatPicture()));
}

// A file that no reader takes fails alone, named; the inputs after it still convert.
TEST_F(InputFormats, FileThatNoReaderTakesFailsAlone) {
    writeFile("notes.txt", "Not a picture.\n");
    writeFile("broken.bmp", "Not a picture.\n");
    writeFile("sprite.png", ImageBytes(FormatPicture(), "png"));

    const Outcome r = run({"-m", "bw", "notes.txt", "broken.bmp", "sprite.png"});

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "penumbrix-convert: notes.txt: Unknown picture format.\n"
              "penumbrix-convert: broken.bmp: Bitmap image is not valid.\n"
              "Converted 1 of 3 pictures into 1 file; 2 failed.\n");
    EXPECT_EQ(read("sprite.bw.bin"), convertedAsBmp(FormatPicture()).split('|')[0]);
}

// The libraries' own lines never reach the terminal: a cut JPEG fails like every cut picture,
// with our message alone (libjpeg warns that it filled the rest in), as does a cut PNG
// (libpng prints its errors itself), and a PNG whose text chunk has a wrong checksum converts
// without libpng's warning; messages keep the inputs' order.
TEST_F(InputFormats, ReadersWarningsStayOffTheTerminal) {
    const QByteArray jpeg = ImageBytes(Noise(Filled(64, 48, 0), 1), "jpeg");
    writeFile("cut.jpg", jpeg.left(jpeg.size() * 6 / 10));
    writeFile("whole.jpg", jpeg);
    QByteArray png = ImageBytes(FormatPicture(), "png");
    png.insert(33, QByteArray("\0\0\0\3tEXtk\0v\0\0\0\0", 15));  // after the header chunk
    writeFile("text.png", png);
    writeFile("cut.png", png.left(png.size() / 2));

    const Outcome r = run({"-m", "bw", "-j", "2", "cut.jpg", "whole.jpg", "text.png", "cut.png"});

    // Under AddressSanitizer the helper keeps its standard error, for the sanitizer's reports.
    QByteArray err;
    for (const QByteArray& line : r.err.split('\n')) {
        if (!(kSanitized && line.startsWith("libpng error: ")) && !line.isEmpty()) {
            err += line + '\n';
        }
    }
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(err,
              "penumbrix-convert: cut.jpg: JPEG image is not valid.\n"
              "penumbrix-convert: cut.png: PNG image is not valid.\n"
              "Converted 2 of 4 pictures into 2 files; 2 failed.\n");
    EXPECT_EQ(read("text.bw.bin"), convertedAsBmp(FormatPicture()).split('|')[0]);
}

// A PNG of a few bytes that declares 1000000 x 1000000 pixels is refused before it is decoded.
TEST_F(InputFormats, HugePictureIsRefusedBeforeDecoding) {
    writeFile("huge.png", Contents(QStringLiteral(PENUMBRIX_FORMATS "/huge-header.png")));

    const Outcome r = run({"-m", "bw", "huge.png"});

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "penumbrix-convert: huge.png: Out of system resources.\n"
              "Converted 0 of 1 picture into 0 files; 1 failed.\n");
}

}  // namespace
