// The converter's sprite options, end to end: masks, backgrounds, inversion, fitting, tiles
// and dithering on small pictures whose bytes are known.
#include <gtest/gtest.h>

#include "clifixture.h"
#include "examplepicture.h"
#include "pictures.h"

namespace {

// Black everywhere; row 0 runs through the alpha values around the mask's and the
// background's thresholds, row 1 is opaque but for its last pixel.
QImage AlphaPicture() {
    const int alpha[9] = {0, 127, 128, 255, 0, 255, 255, 255, 1};
    QImage image(9, 2, QImage::Format_ARGB32);
    for (int x = 0; x < 9; ++x) {
        image.setPixel(x, 0, qRgba(0, 0, 0, alpha[x]));
        image.setPixel(x, 1, qRgba(0, 0, 0, x == 8 ? 0 : 255));
    }
    return image;
}

// Every byte's bits flipped, but the fill bits at the end of each row, which stay 0.
QByteArray Inverted(const QByteArray& bin, int width) {
    const int bytesPerRow = (width + 7) / 8;
    const auto lastMask = static_cast<char>(0xFF << (bytesPerRow * 8 - width));
    QByteArray out = bin;
    for (qsizetype i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char>(~out[i] & ((i + 1) % bytesPerRow == 0 ? lastMask : '\xFF'));
    }
    return out;
}

class Sprite : public Cli {
protected:
    QString writePng(const QString& name, const QImage& image) const {
        EXPECT_TRUE(image.save(path(name), "PNG"));
        return name;
    }
};

TEST_F(Sprite, MaskMarksTransparentPixelsAndBackgroundIsCompositedAfterIt) {
    writePng("ship.png", AlphaPicture());

    // Without a background every pixel counts with its stored colour, black.
    Outcome r = run({"-q", "-m", "bw", "--mask", "ship.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(read("ship.bw.bin"), QByteArray::fromHex("FF80FF80"));
    // Alpha 0 and 127 are transparent, 128 on opaque; the fill bits stay 0.
    EXPECT_EQ(read("ship.mask.bin"), QByteArray::fromHex("C8800080"));

    // Over white, (255 * (255 - a) + 127) / 255 is 128 (white) for alpha 127 and 127 (black)
    // for 128; the mask is the same.
    r = run({"-q", "-m", "bw", "--mask", "--background", "#FFFFFF", "ship.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(read("ship.bw.bin"), QByteArray::fromHex("3700FF00"));
    EXPECT_EQ(read("ship.mask.bin"), QByteArray::fromHex("C8800080"));
    r = run({"-q", "-m", "bw", "--background", "white", "-o", "named.bin", "ship.png"});
    EXPECT_EQ(read("named.bin"), QByteArray::fromHex("3700FF00"));
}

TEST_F(Sprite, MaskIsNamedAfterItsPictureInEveryFormat) {
    writePng("ship.png", AlphaPicture());
    writeBmp("opaque.bmp", ExamplePicture());

    Outcome r = run({"-q", "-m", "g4", "--mask", "-o", "out.bin", "ship.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(read("out.mask.bin"), QByteArray::fromHex("C8800080"));

    r = run({"-q", "-m", "bw", "--mask", "-f", "c", "-n", "ship", "ship.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(read("ship.mask.h").contains("static const unsigned char ship_mask[4] = {"));
    EXPECT_TRUE(read("ship.mask.h").contains("0xC8, 0x80, 0x00, 0x80"));
    EXPECT_TRUE(read("ship.mask.h").contains("A bit is 1 where the pixel is transparent"));
    EXPECT_TRUE(read("ship.bw.h").contains("Plane k is bit k of each pixel's ink"));

    // A picture without alpha has an all-zero mask.
    r = run({"-q", "-m", "bw", "--mask", "opaque.bmp"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(read("opaque.mask.bin"), QByteArray(4, '\0'));
    EXPECT_EQ(read("opaque.bw.bin"), kExampleBW);

    r = run({"-i", "-m", "bw", "--mask", "ship.png"});
    EXPECT_TRUE(r.out.contains("  mask: planes 1, bytes per row 2, file size 4\n")) << r.out.data();
}

TEST_F(Sprite, InvertSwapsInkAndPaperInEveryPlaneButTheFillBits) {
    writeBmp("example.bmp", ExamplePicture());

    const Outcome r = run({"-q", "--invert", "example.bmp"});

    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(read("example.bw.bin"), Inverted(kExampleBW, 10));
    EXPECT_EQ(read("example.g4.bin"), Inverted(kExampleG4, 10));
    EXPECT_EQ(read("example.g8.bin"), Inverted(kExampleG8, 10));
}

TEST_F(Sprite, TileSheetHoldsTheTilesConvertedOneByOne) {
    const QImage picture = Noise(QImage(36, 20, QImage::Format_RGB32), 7);
    writeBmp("sheet.bmp", picture);
    for (int t = 0; t < 6; ++t) {
        writeBmp(QStringLiteral("tile%1.bmp").arg(t),
                 picture.copy((t % 3) * 12, (t / 3) * 10, 12, 10));
    }

    Outcome r = run({"-q", "--tiles", "12x10", "sheet.bmp"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const char* mode : {"bw", "g4", "g8"}) {
        QByteArray tiles;
        for (int t = 0; t < 6; ++t) {
            const Outcome one = run({"-m", mode, "-o", "-", QStringLiteral("tile%1.bmp").arg(t)});
            ASSERT_EQ(one.exitCode, 0) << one.err.toStdString();
            tiles += one.out;
        }
        EXPECT_EQ(read(QStringLiteral("sheet.%1.bin").arg(mode)), tiles) << mode;
    }

    r = run({"-i", "-m", "g4", "--tiles", "12x10", "sheet.bmp"});
    EXPECT_EQ(r.out,
              "sheet.bmp: width 36, height 20\n"
              "  tiles: 6 of 12 x 10\n"
              "  g4: planes 2, bytes per row 2, file size 240\n");

    const QStringList before = files();
    r = run({"-q", "--tiles", "16x16", "sheet.bmp"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith("penumbrix-convert: sheet.bmp: ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("36 x 20")) << r.err.toStdString();
    EXPECT_EQ(files(), before);
}

TEST_F(Sprite, FitScalesALargerPictureDownBeforeConverting) {
    writeBmp("wide.bmp", Noise(QImage(300, 100, QImage::Format_RGB32), 7));
    writeBmp("small.bmp", ExamplePicture());

    Outcome r = run({"-i", "-m", "bw", "--fit", "128x64", "wide.bmp", "small.bmp"});
    EXPECT_EQ(r.out,
              "wide.bmp: width 128, height 43 (fitted from 300 x 100)\n"
              "  bw: planes 1, bytes per row 16, file size 688\n"
              "small.bmp: width 10, height 2\n"
              "  bw: planes 1, bytes per row 2, file size 4\n");

    r = run({"-q", "-m", "bw", "--fit", "128x64", "wide.bmp", "small.bmp"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(read("wide.bw.bin").size(), 688);
    EXPECT_EQ(read("small.bw.bin"), kExampleBW);  // it fits: not scaled
}

TEST_F(Sprite, DitheringReproducesAFlatGrayAndIsTheSameOnEveryRun) {
    writeBmp("flat.bmp", Filled(64, 64, qRgb(0x60, 0x60, 0x60)));

    // Atkinson hands on only three quarters of each error, by its definition: its share of
    // white lies between the field's brightness and its nearest level, black.
    const struct {
        const char* method;
        double least;
        double most;
    } cases[] = {{"floyd-steinberg", 0x60 / 255.0 - 0.02, 0x60 / 255.0 + 0.02},
                 {"ordered", 0x60 / 255.0 - 0.02, 0x60 / 255.0 + 0.02},
                 {"atkinson", 0.25, 0x60 / 255.0}};
    for (const auto& c : cases) {
        const Outcome first = run({"-m", "bw", "--dither", c.method, "-o", "-", "flat.bmp"});
        const Outcome second = run({"-m", "bw", "--dither", c.method, "-o", "-", "flat.bmp"});
        ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
        EXPECT_EQ(first.out, second.out) << c.method;
        int ink = 0;
        for (char byte : first.out) {
            ink += qPopulationCount(static_cast<quint8>(byte));
        }
        const double white = 1.0 - ink / (64.0 * 64.0);
        EXPECT_GE(white, c.least) << c.method;
        EXPECT_LE(white, c.most) << c.method;
    }

    // "none" is the plain conversion: the flat field is all black.
    const Outcome none = run({"-m", "bw", "--dither", "none", "-o", "-", "flat.bmp"});
    EXPECT_EQ(none.out, QByteArray(512, '\xFF'));
}

}  // namespace
