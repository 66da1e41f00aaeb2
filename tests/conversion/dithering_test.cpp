#include "conversion/dithering.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

#include "conversion/conversion.h"
#include "pictures.h"

namespace {

using Indexes = std::vector<std::vector<int>>;

constexpr Dither kMethods[] = {Dither::None, Dither::FloydSteinberg, Dither::Atkinson,
                               Dither::Ordered};
constexpr Dither kDithering[] = {Dither::FloydSteinberg, Dither::Atkinson, Dither::Ordered};

int Gray(TGrayMode mode, int level) {
    return int(LevelTableOf(mode)->colors[level] & 0xFF);
}

// The format of the noise pictures: alpha too, which must play no part.
constexpr QImage::Format kWithAlpha = QImage::Format_ARGB32;

Indexes IndexesOf(const QImage& rendition) {
    Indexes rows(rendition.height(), std::vector<int>(rendition.width()));
    for (int y = 0; y < rendition.height(); ++y) {
        for (int x = 0; x < rendition.width(); ++x) {
            rows[y][x] = rendition.pixelIndex(x, y);
        }
    }
    return rows;
}

double MeanGray(const QImage& rendition, TGrayMode mode) {
    double sum = 0;
    for (const auto& row : IndexesOf(rendition)) {
        for (int i : row) {
            sum += Gray(mode, i);
        }
    }
    return sum / (double(rendition.width()) * rendition.height());
}

// The simple definition of error diffusion: one error per pixel of the whole picture, every
// share written through a bounds check, the nearest level found by searching all levels.
Indexes ReferenceDiffusion(const QImage& picture, TGrayMode mode, Dither method) {
    const LevelTable& table = *LevelTableOf(mode);
    const int w = picture.width();
    const int h = picture.height();
    std::vector<std::vector<int>> error(h, std::vector<int>(w, 0));
    auto give = [&](int x, int y, int share) {
        if (x >= 0 && x < w && y < h) {
            error.at(y).at(x) += share;
        }
    };
    Indexes out(h, std::vector<int>(w));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int v = 16 * Brightness(ToTColor(picture.pixel(x, y))) + error[y][x];
            int best = 0;
            for (int i = 1; i < table.levels(); ++i) {
                if (std::abs(v - 16 * Gray(mode, i)) <= std::abs(v - 16 * Gray(mode, best))) {
                    best = i;
                }
            }
            out[y][x] = best;
            const int e = v - 16 * Gray(mode, best);
            if (method == Dither::FloydSteinberg) {
                const int right = (7 * e + 8) >> 4;
                const int belowLeft = (3 * e + 8) >> 4;
                const int below = (5 * e + 8) >> 4;
                give(x + 1, y, right);
                give(x - 1, y + 1, belowLeft);
                give(x, y + 1, below);
                give(x + 1, y + 1, e - right - belowLeft - below);
            } else {
                const int share = (e + 4) >> 3;
                for (auto [dx, dy] : {std::pair{1, 0}, {2, 0}, {-1, 1}, {0, 1}, {1, 1}, {0, 2}}) {
                    give(x + dx, y + dy, share);
                }
            }
        }
    }
    return out;
}

TEST(DitherNames, EachNameAndNoOther) {
    const std::pair<const char*, Dither> names[] = {{"none", Dither::None},
                                                    {"floyd-steinberg", Dither::FloydSteinberg},
                                                    {"atkinson", Dither::Atkinson},
                                                    {"ordered", Dither::Ordered}};
    for (auto [name, method] : names) {
        EXPECT_EQ(DitherNamed(QString::fromLatin1(name)), method) << name;
        EXPECT_EQ(DitherName(method), QString::fromLatin1(name));
    }
    for (const char* other : {"", "Ordered", "floyd", "floyd_steinberg", " none", "bayer"}) {
        EXPECT_EQ(DitherNamed(QString::fromLatin1(other)), std::nullopt) << other;
    }
}

TEST(DitheredRendition, NoneIsThePlainRenditionInEveryLayout) {
    const QImage source = Noise(QImage(29, 11, kWithAlpha), 1);
    for (QImage::Format f : {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_RGB888,
                             QImage::Format_Indexed8, QImage::Format_Grayscale8,
                             QImage::Format_ARGB32_Premultiplied, QImage::Format_Mono}) {
        const QImage picture = source.convertToFormat(f);
        const Renditions plain = ConvertToRenditions(Picture::bitmap(picture));
        for (TGrayMode mode : kRenditionModes) {
            EXPECT_EQ(DitheredRendition(picture, mode, Dither::None), plain.of(mode).image())
                << "format " << f << " mode " << mode;
        }
    }
}

TEST(DitheredRendition, RenditionImageOfTheMode) {
    for (TGrayMode mode : kRenditionModes) {
        for (Dither method : kMethods) {
            const QImage r = DitheredRendition(Noise(QImage(5, 3, kWithAlpha), 2), mode, method);
            EXPECT_EQ(r.format(), QImage::Format_Indexed8);
            EXPECT_EQ(r.size(), QSize(5, 3));
            EXPECT_EQ(r.colorTable(), NewRenditionImage(mode, 1, 1).colorTable());
        }
        EXPECT_TRUE(DitheredRendition(QImage(), mode, Dither::FloydSteinberg).isNull());
    }
}

// Worked by hand from the rules in the header: a flat brightness of 0x60 in gmBW.
TEST(DitheredRendition, KnownLevelsOfSmallFlatFields) {
    struct Case {
        const char* name;
        Dither method;
        QSize size;
        Indexes expected;
    };
    const Case cases[] = {
        {"Floyd-Steinberg", Dither::FloydSteinberg, {4, 2}, {{0, 1, 0, 0}, {0, 0, 1, 0}}},
        {"Atkinson", Dither::Atkinson, {4, 2}, {{0, 0, 0, 0}, {0, 1, 1, 0}}},
        // White where the threshold is 23 or below: 128 x 0x60 > (2t + 1) x 255.
        {"ordered", Dither::Ordered, {8, 2}, {{1, 0, 1, 0, 1, 0, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 0}}},
    };
    for (const Case& c : cases) {
        const QImage picture = Filled(c.size.width(), c.size.height(), qRgb(0x60, 0x60, 0x60));
        EXPECT_EQ(IndexesOf(DitheredRendition(picture, gmBW, c.method)), c.expected) << c.name;
    }
}

TEST(DitheredRendition, OrderedTakesTheTwoNearestLevels) {
    // Brightness 0x90 lies between 0x80 and 0xC0 in gmG4: level 1 or 2, on
    // 64 x 0x10 / 0x40 = 16 of every 64 pixels level 2.
    const QImage r = DitheredRendition(Filled(8, 8, qRgb(0x90, 0x90, 0x90)), gmG4, Dither::Ordered);
    int upper = 0;
    for (const auto& row : IndexesOf(r)) {
        for (int i : row) {
            EXPECT_TRUE(i == 1 || i == 2) << i;
            upper += i == 2;
        }
    }
    EXPECT_EQ(upper, 16);
}

TEST(DitheredRendition, ErrorDiffusionFollowsItsDefinitionAtEveryEdge) {
    // Odd sizes and single rows and columns, where shares fall off every side.
    const QSize sizes[] = {{1, 1}, {1, 17}, {17, 1}, {2, 2}, {3, 5}, {13, 7}, {37, 23}};
    unsigned seed = 10;
    for (QSize size : sizes) {
        const QImage picture = Noise(QImage(size, kWithAlpha), ++seed);
        for (TGrayMode mode : kRenditionModes) {
            for (Dither method : {Dither::FloydSteinberg, Dither::Atkinson}) {
                EXPECT_EQ(IndexesOf(DitheredRendition(picture, mode, method)),
                          ReferenceDiffusion(picture, mode, method))
                    << size.width() << "x" << size.height() << " mode " << mode << " method "
                    << int(method);
            }
        }
    }
}

TEST(DitheredRendition, SameResultFromEveryLayoutOfThePicture) {
    // 256 colours at most, so that an indexed copy holds them exactly.
    QImage rgb(16, 16, QImage::Format_RGB32);
    for (int i = 0; i < 256; ++i) {
        rgb.setPixel(i % 16, i / 16, qRgb((i * 53) % 256, (i * 97) % 256, (i * 151) % 256));
    }
    for (Dither method : kDithering) {
        for (TGrayMode mode : kRenditionModes) {
            const QImage reference = DitheredRendition(rgb, mode, method);
            for (QImage::Format f :
                 {QImage::Format_ARGB32, QImage::Format_RGB888, QImage::Format_BGR888,
                  QImage::Format_Indexed8, QImage::Format_RGBA8888, QImage::Format_RGBX64}) {
                const QImage copy = rgb.convertToFormat(f, Qt::ThresholdDither | Qt::AvoidDither);
                EXPECT_EQ(DitheredRendition(copy, mode, method), reference)
                    << "format " << f << " mode " << mode << " method " << int(method);
            }
        }
    }
}

TEST(DitheredRendition, AlphaPlaysNoPart) {
    const QImage transparent = Filled(9, 7, qRgba(0x70, 0x50, 0x60, 0), QImage::Format_ARGB32);
    for (Dither method : kDithering) {
        EXPECT_EQ(DitheredRendition(transparent, gmG8, method),
                  DitheredRendition(Filled(9, 7, qRgb(0x70, 0x50, 0x60)), gmG8, method));
    }
}

TEST(DitheredRendition, TwoRunsAreIdentical) {
    const QImage picture = Noise(QImage(101, 67, kWithAlpha), 3);
    for (Dither method : kMethods) {
        for (TGrayMode mode : kRenditionModes) {
            EXPECT_EQ(DitheredRendition(picture, mode, method),
                      DitheredRendition(picture.copy(), mode, method));
        }
    }
}

TEST(DitheredRendition, FieldOnALevelStaysThatLevel) {
    for (TGrayMode mode : kRenditionModes) {
        for (int level = 0; level < LevelTableOf(mode)->levels(); ++level) {
            const int g = Gray(mode, level);
            // A gray, and between black and white a colour of the same brightness.
            std::vector<QRgb> colors{qRgb(g, g, g)};
            if (g > 0 && g < 255) {
                colors.push_back(qRgb(g + 1, g - 1, g));
            }
            for (QRgb color : colors) {
                for (Dither method : kDithering) {
                    const Indexes expected(23, std::vector<int>(37, level));
                    EXPECT_EQ(IndexesOf(DitheredRendition(Filled(37, 23, color), mode, method)),
                              expected)
                        << "mode " << mode << " level " << level << " method " << int(method);
                }
            }
        }
    }
}

struct FlatCase {
    TGrayMode mode;
    int brightness;
};

constexpr FlatCase kFlatCases[] = {{gmBW, 0x60}, {gmBW, 0x20}, {gmBW, 0xE0},
                                   {gmG4, 0x30}, {gmG4, 0xA0}, {gmG4, 0xE8},
                                   {gmG8, 0x15}, {gmG8, 0x80}, {gmG8, 0xF0}};

QImage FlatGray(int brightness) {
    return Filled(256, 256, qRgb(brightness, brightness, brightness));
}

// The share of each level reproduces a flat field's brightness.
//
// Floyd-Steinberg hands every error on whole, so the output's sum differs from the input's
// only by the errors that fall off the left, right and bottom edges: at most about three
// shares a row and the last row, each within a level step, so on an N x N field the mean
// moves by at most about 4 x step / N (4 for gmBW on 256 x 256). Those errors have both
// signs and nearly cancel: over every brightness of every mode the mean moves by 0.33 at
// most, so 1 leaves room and still catches a share that goes astray. Ordered dithering is
// exact to within half a 64th of the step: 255 / 128 < 2 in gmBW.
TEST(DitheredRendition, FlatFieldKeepsItsMeanBrightness) {
    const std::pair<Dither, double> methods[] = {{Dither::FloydSteinberg, 1.0},
                                                 {Dither::Ordered, 2.0}};
    for (const FlatCase& c : kFlatCases) {
        for (auto [method, tolerance] : methods) {
            EXPECT_NEAR(MeanGray(DitheredRendition(FlatGray(c.brightness), c.mode, method), c.mode),
                        c.brightness, tolerance)
                << "mode " << c.mode << " brightness " << c.brightness << " method " << int(method);
        }
    }
}

TEST(DitheredRendition, FlatFieldInBlackAndWhiteHasItsShareOfWhite) {
    const std::pair<Dither, double> methods[] = {{Dither::FloydSteinberg, 1.0},
                                                 {Dither::Ordered, 2.0}};
    for (auto [method, tolerance] : methods) {
        const Indexes rows = IndexesOf(DitheredRendition(FlatGray(0x60), gmBW, method));
        int white = 0;
        for (const auto& row : rows) {
            for (int i : row) {
                white += i;
            }
        }
        // 0x60 / 255 = 37.6 % of the pixels, give or take the tolerances above.
        EXPECT_NEAR(white / (256.0 * 256.0), 0x60 / 255.0, tolerance / 255) << int(method);
    }
}

// Atkinson drops a quarter of each error, so a flat field's mean is drawn towards its
// nearest level: it lies between the brightness and that level (so over every brightness of
// every mode), and a field within an eighth of a step of a level takes only that level.
TEST(DitheredRendition, AtkinsonDrawsAFlatFieldTowardsItsNearestLevel) {
    for (const FlatCase& c : kFlatCases) {
        const LevelTable& table = *LevelTableOf(c.mode);
        int nearest = 0;
        for (int i = 0; i < table.levels(); ++i) {
            if (std::abs(c.brightness - Gray(c.mode, i)) <=
                std::abs(c.brightness - Gray(c.mode, nearest))) {
                nearest = i;
            }
        }
        const double mean =
            MeanGray(DitheredRendition(FlatGray(c.brightness), c.mode, Dither::Atkinson), c.mode);
        EXPECT_GE(mean, std::min(c.brightness, Gray(c.mode, nearest)) - 0.5) << c.brightness;
        EXPECT_LE(mean, std::max(c.brightness, Gray(c.mode, nearest)) + 0.5) << c.brightness;
    }
    const std::tuple<TGrayMode, int, int> nearLevels[] = {
        {gmBW, 0x18, 0}, {gmBW, 0xE8, 1}, {gmG4, 0x84, 1}, {gmG8, 0x2A, 1}, {gmG8, 0xD8, 6}};
    for (auto [mode, brightness, level] : nearLevels) {
        EXPECT_EQ(
            IndexesOf(DitheredRendition(Filled(37, 23, qRgb(brightness, brightness, brightness)),
                                        mode, Dither::Atkinson)),
            Indexes(23, std::vector<int>(37, level)))
            << "mode " << mode << " brightness " << brightness;
    }
}

}  // namespace
