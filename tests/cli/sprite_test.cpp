// The converter's sprite options, end to end: masks, backgrounds, inversion, fitting, tiles
// and dithering on small pictures whose bytes are known.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <array>

#include "cli/options.h"
#include "clifixture.h"
#include "examplepicture.h"
#include "output/optionnames.h"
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

// A picture BIN of `planes` planes read back as one ink value a pixel, and written from them.
struct Inks {
    int width;
    int height;
    int planes;

    int bytesPerRow() const { return (width + 7) / 8; }
    int at(const QByteArray& bin, int x, int y) const {
        int ink = 0;
        for (int k = 0; k < planes; ++k) {
            const auto byte = static_cast<quint8>(bin[(k * height + y) * bytesPerRow() + x / 8]);
            ink |= ((byte >> (7 - x % 8)) & 1) << k;
        }
        return ink;
    }
};

// What a masked sprite routine draws: each plane of the screen ANDed with the mask, then ORed
// with the sprite's plane.
QByteArray Draw(const QByteArray& screen, const QByteArray& mask, const QByteArray& sprite) {
    QByteArray out = screen;
    for (qsizetype i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char>((screen[i] & mask[i % mask.size()]) | sprite[i]);
    }
    return out;
}

// A sprite of every level colour and a few others, transparent in a pattern the way most
// editors store it, (0, 0, 0, 0), and once with a light colour and alpha 100. Its opaque twin
// has the same colours, all opaque.
QImage MaskedSprite(bool opaque) {
    QImage image(11, 3, QImage::Format_ARGB32);
    const QRgb colors[] = {0x000000, 0x272727, 0x4B4B4B, 0x808080, 0x939393, 0xC0C0C0,
                           0xDBDBDB, 0xFFFFFF, 0x3060A0, 0xA0F020, 0x10E0E0};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 11; ++x) {
            const bool transparent = (x + 2 * y) % 3 == 0;
            QRgb pixel = 0xFF000000u | colors[(x + 4 * y) % 11];
            if (transparent && !opaque) {
                pixel = x == 5 ? qRgba(0xE0, 0xE0, 0xE0, 100) : qRgba(0, 0, 0, 0);
            }
            image.setPixel(x, y, pixel);
        }
    }
    return image;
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

    // Without a background every opaque pixel counts with its stored colour, black; the
    // transparent ones have no ink.
    Outcome r = run({"-q", "-m", "bw", "--mask", "ship.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(read("ship.bw.bin"), QByteArray::fromHex("3700FF00"));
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

TEST_F(Sprite, RecipeDrawsExactlyTheOpaquePixelsOverAPatternedScreen) {
    writePng("ship.png", MaskedSprite(false));
    writePng("twin.png", MaskedSprite(true));
    const struct {
        const char* mode;
        int planes;
        QStringList more;
    } cases[] = {{"g4", 2, {}},
                 {"bw", 1, {}},
                 {"g8", 3, {}},
                 {"g4", 2, {"--background", "white"}},
                 {"g8", 3, {"--background", "#000000"}},
                 {"g4", 2, {"--invert"}},
                 {"g8", 3, {"--dither", "floyd-steinberg"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE((QStringList{c.mode} + c.more).join(u' ').toStdString());
        // The README's recipe as written, plus the case's options.
        Outcome r =
            run(QStringList{"-q", "-m", c.mode, "--mask"} + c.more + QStringList{"ship.png"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QByteArray sprite = read(QStringLiteral("ship.%1.bin").arg(c.mode));
        const QByteArray mask = read("ship.mask.bin");
        // The opaque pixels' inks come from the opaque twin, converted without a mask; the
        // dithered case cannot have a twin and takes its own opaque pixels.
        const bool dithered = c.more.contains("--dither");
        QStringList twinArguments = QStringList{"-m", c.mode, "-o", "-"} + c.more;
        r = run(twinArguments << (dithered ? "ship.png" : "twin.png"));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QByteArray twin = r.out;

        const Inks inks{11, 3, c.planes};
        QByteArray screen(sprite.size(), '\0');
        for (qsizetype i = 0; i < screen.size(); ++i) {
            screen[i] = static_cast<char>(0x5A ^ (i * 0x27));
        }
        const QByteArray drawn = Draw(screen, mask, sprite);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 11; ++x) {
                const bool transparent = qAlpha(MaskedSprite(false).pixel(x, y)) < 128;
                const int expected = transparent ? inks.at(screen, x, y) : inks.at(twin, x, y);
                EXPECT_EQ(inks.at(drawn, x, y), expected) << x << "," << y;
                if (dithered && transparent) {
                    EXPECT_EQ(inks.at(sprite, x, y), 0) << x << "," << y;
                }
            }
        }
    }
}

// g4 bytes of one row of level indexes: plane 0, then plane 1, of the inks 3 - index.
QByteArray G4Row(const std::array<int, 8>& levels) {
    QByteArray planes(2, '\0');
    for (int x = 0; x < 8; ++x) {
        const int ink = 3 - levels[x];
        planes[0] = char(planes[0] | (ink & 1) << (7 - x));
        planes[1] = char(planes[1] | (ink >> 1) << (7 - x));
    }
    return planes;
}

// Grays on both sides of g4's bands and levels, and the three primaries, whose mean is the
// same and whose luma is not.
QImage TonePicture() {
    const QRgb colors[8] = {0xC8C8C8, 0xFF0000, 0x00FF00, 0x0000FF,
                            0x404040, 0x808080, 0xA0A0A0, 0x202020};
    QImage image(8, 1, QImage::Format_RGB32);
    for (int x = 0; x < 8; ++x) {
        image.setPixel(x, 0, 0xFF000000u | colors[x]);
    }
    return image;
}

TEST_F(Sprite, ToneOptionsGiveTheLevelsOfTheirFormulas) {
    // The same picture as 32-bit PNG, 24-bit BMP and 8-bit indexed PNG: each layout's way.
    writePng("tone.png", TonePicture());
    writeBmp("tone.bmp", TonePicture().convertToFormat(QImage::Format_RGB888));
    writePng("indexed.png", TonePicture().convertToFormat(QImage::Format_Indexed8));
    // Brightness by mean: 200, 85, 85, 85, 64, 128, 160, 32; by luma: 200, 76, 150, 29, ...
    const struct {
        QStringList options;
        std::array<int, 8> levels;
    } cases[] = {
        {{}, {3, 1, 1, 1, 1, 2, 2, 0}},
        {{"--gray", "luma"}, {3, 1, 2, 0, 1, 2, 2, 0}},
        {{"--levels", "nearest"}, {2, 1, 1, 1, 1, 1, 2, 0}},  // 64 and 160 halfway: lighter
        {{"--gamma", "2"}, {3, 2, 2, 2, 2, 2, 3, 1}},         // 226, 147, ..., 128, 181, 202, 90
        {{"--contrast", "50"}, {3, 0, 0, 0, 0, 2, 2, 0}},     // 236, 63, ..., 32, 128, 176, 0
        {{"--brightness", "40"}, {3, 1, 1, 1, 1, 2, 3, 1}},
        {{"--gray", "luma", "--contrast", "-50", "--levels", "nearest"},  // 164, 102, 139, 78,
         {2, 1, 1, 1, 1, 1, 1, 1}},                                       // 96, 128, 144, 80
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        for (const char* file : {"tone.png", "tone.bmp", "indexed.png"}) {
            const Outcome r = run(QStringList{"-m", "g4", "-o", "-"} + c.options << file);
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_EQ(r.out.toHex(), G4Row(c.levels).toHex()) << file;
        }
    }

    // Dithering takes the tone's brightness: lifted to white there is no ink left, and a
    // contrast of -100 makes every pixel 128, half white.
    Outcome r =
        run({"-m", "bw", "--dither", "ordered", "--brightness", "255", "-o", "-", "tone.png"});
    EXPECT_EQ(r.out, QByteArray(1, '\0'));
    r = run({"-m", "bw", "--dither", "ordered", "--contrast", "-100", "-o", "-", "tone.png"});
    EXPECT_EQ(qPopulationCount(quint8(r.out.at(0))), 4) << r.out.toHex().data();

    // Out of range or not a number.
    for (const QStringList& wrong : {QStringList{"--gamma", "0.05"},
                                     {"--gamma", "x"},
                                     {"--contrast", "101"},
                                     {"--contrast", "1.5"},
                                     {"--brightness", "-256"},
                                     {"--gray", "max"},
                                     {"--levels", "round"}}) {
        r = run(QStringList{"-m", "g4", "-o", "-"} + wrong << "tone.png");
        EXPECT_EQ(r.exitCode, 2) << wrong.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(wrong[0].mid(2).toLatin1())) << r.err.toStdString();
    }
}

// Black, white, black, white columns, two rows.
QImage BarsPicture() {
    QImage image(4, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            image.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    return image;
}

TEST_F(Sprite, CropFillPadAndScreenGiveExactSizes) {
    writeBmp("example.bmp", ExamplePicture());  // bw inks 1100110001 and 0000000001
    writeBmp("bars.bmp", BarsPicture());
    const struct {
        QStringList options;
        const char* file;
        const char* bw;  // hex
    } cases[] = {
        {{"--crop", "4,0,6x2"}, "example.bmp", "C404"},
        {{"--pad", "12x4"}, "example.bmp", "0000662000200000"},
        {{"--pad", "12x4", "--gravity", "northwest", "--background", "black"},
         "example.bmp",
         "CC700070FFF0FFF0"},
        {{"--crop", "4,0,6x2", "--pad", "8x2", "--gravity", "east"}, "example.bmp", "3101"},
        {{"--fill", "2x2"}, "bars.bmp", "4040"},  // the middle two columns
        {{"--fill", "2x2", "--gravity", "west"}, "bars.bmp", "8080"},
        {{"--fill", "8x4"}, "bars.bmp", "CCCCCCCC"},  // each pixel two by two
        {{"--fill", "8x1", "--gravity", "north"}, "bars.bmp", "CC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        const Outcome r = run(QStringList{"-m", "bw", "-o", "-"} + c.options << c.file);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.toHex().toUpper(), QByteArray(c.bw));
    }

    const struct {
        const char* screen;
        const char* size;
    } screens[] = {{"ti89", "width 160, height 100"},   {"ti92", "width 240, height 128"},
                   {"v200", "width 240, height 128"},   {"ti83p", "width 96, height 64"},
                   {"ti84p", "width 96, height 64"},    {"ti84pcse", "width 320, height 240"},
                   {"ti84pce", "width 320, height 240"}};
    for (const auto& s : screens) {
        const Outcome r = run({"-i", "-m", "bw", "--screen", s.screen, "example.bmp"});
        EXPECT_TRUE(
            r.out.startsWith(QByteArray("example.bmp: ") + s.size + " (fitted from 10 x 2)"))
            << s.screen << ": " << r.out.data();
    }
    Outcome r = run({"-q", "-m", "bw", "--screen", "ti83p", "-o", "-", "example.bmp"});
    EXPECT_EQ(r.out.size(), 96 / 8 * 64);
    // A picture without pixels stays so: there is nothing to scale or pad.
    writeFile("empty.bmp", QByteArray());
    r = run({"-i", "-m", "bw", "--pad", "8x8", "--crop", "1,1,2x2", "empty.bmp"});
    EXPECT_TRUE(r.out.startsWith("empty.bmp: width 0, height 0\n")) << r.out.data();
    r = run({"-q", "-m", "bw", "--screen", "ti89", "-o", "-", "empty.bmp"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "");

    // A crop outside the picture fails that input, named; sizes exclude each other.
    r = run({"-m", "bw", "--crop", "8,0,4x2", "example.bmp"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(
        r.err.contains("example.bmp: The crop 8,0,4x2 does not lie inside the "
                       "picture's 10 x 2"))
        << r.err.toStdString();
    for (const QStringList& wrong : {QStringList{"--fit", "8x8", "--pad", "8x8"},
                                     {"--fill", "8x8", "--screen", "ti89"},
                                     {"--screen", "ti85"},
                                     {"--crop", "1,1"},
                                     {"--gravity", "up"}}) {
        r = run(QStringList{"-m", "bw"} + wrong << "example.bmp");
        EXPECT_EQ(r.exitCode, 2) << wrong.join(u' ').toStdString();
    }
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

// The window writes the command line of what it shows; the converter must read the same work
// back from it, every field.
TEST(SpriteArguments, ParseBackToTheSameWork) {
    const auto fields = [](const SpriteWork& w) {
        return std::tuple(w.background, w.mask, w.dither, w.invert, w.crop, w.fit, w.fill, w.pad,
                          w.gravity, w.tiles, w.tone.gray, w.tone.gamma, w.tone.contrast,
                          w.tone.brightness, w.tone.levels);
    };
    std::vector<SpriteWork> works(9);
    works[1].dither = Dither::Atkinson;
    works[1].invert = true;
    works[2].background = qRgb(0x12, 0xAB, 0xEF);
    works[2].mask = true;
    works[3].fill = QSize(160, 100);
    works[3].gravity = Gravity::SouthEast;
    works[4].pad = QSize(96, 64);
    works[4].gravity = Gravity::North;
    works[4].tiles = QSize(8, 8);
    works[5].fit = QSize(240, 128);
    works[5].crop = QRect(3, 4, 50, 60);
    works[6].tone = {GrayRule::Luma, 1.7, -35, 20, LevelRule::Nearest};
    works[7].tone.gamma = 0.1;
    works[7].dither = Dither::Ordered;
    works[8].tone.brightness = -255;
    works[8].tone.contrast = 100;
    for (const SpriteWork& work : works) {
        const QStringList arguments = SpriteWorkArguments(work);
        const ParsedCommandLine parsed =
            ParseCommandLine(QStringList{"penumbrix-convert"} + arguments + QStringList{"a.png"});
        ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Run)
            << arguments.join(' ').toStdString() << ": " << parsed.text.toStdString();
        EXPECT_TRUE(fields(parsed.options.sprite) == fields(work))
            << arguments.join(' ').toStdString();
        EXPECT_EQ(arguments.isEmpty(), !work.any());
    }
}

}  // namespace
