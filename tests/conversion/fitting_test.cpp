#include "conversion/fitting.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "pictures.h"

namespace {

TEST(FittedSize, Cases) {
    struct Case {
        const char* name;
        QSize size;
        QSize box;
        QSize expected;
    };
    const QSize screen(128, 64);
    const Case cases[] = {
        {"exact fit", {128, 64}, screen, {128, 64}},
        {"smaller", {10, 10}, screen, {10, 10}},
        {"full width, one row", {128, 1}, screen, {128, 1}},
        {"twice the box", {256, 128}, screen, {128, 64}},
        {"same ratio, ten times", {1280, 640}, screen, {128, 64}},
        {"wide: 100 x 128 / 300 = 42.67", {300, 100}, screen, {128, 43}},
        {"tall: 100 x 64 / 300 = 21.33", {100, 300}, screen, {21, 64}},
        {"a half rounds up: 1.5", {256, 3}, screen, {128, 2}},
        {"a half rounds up: 2.5", {256, 5}, screen, {128, 3}},
        {"2.13 rounds down", {300, 5}, screen, {128, 2}},
        {"only the width too large", {129, 10}, screen, {128, 10}},
        {"only the height too large", {10, 65}, screen, {10, 64}},
        {"very thin across", {10000, 1}, screen, {128, 1}},
        {"very thin down", {1, 10000}, screen, {1, 64}},
        {"thin, 0.4 rounds to 0, kept at 1", {320, 1}, screen, {128, 1}},
        {"into one pixel", {1000, 1000}, {1, 1}, {1, 1}},
        {"into one pixel, 2/3 rounds to 1", {3, 2}, {1, 1}, {1, 1}},
        {"height decides", {60000, 40000}, screen, {96, 64}},
        {"no room counts as one pixel", {5, 5}, {0, 0}, {1, 1}},
        {"nothing to fit", {0, 0}, screen, {0, 0}},
        {"no columns", {0, 500}, screen, {0, 64}},
        {"far beyond 32 bits", {2000000000, 1000000000}, {3, 2}, {3, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FittedSize(c.size, c.box), c.expected) << c.name;
    }
}

QImage Rgb(int width, int height, const std::vector<QRgb>& pixels, QImage::Format format) {
    QImage img(width, height, format);
    for (int i = 0; i < width * height; ++i) {
        img.setPixel(i % width, i / width, pixels[i]);
    }
    return img;
}

TEST(FitInside, FourByFourToTwoByTwoRoundsHalvesUp) {
    // Each 2 x 2 block: red 0,0,0,2 (0.5 -> 1), green 1,0,0,0 (0.25 -> 0), blue 255,255,255,254
    // (254.75 -> 255); the other blocks are plain means.
    const QRgb a = qRgb(0, 1, 255), b = qRgb(0, 0, 255), c = qRgb(0, 0, 255), d = qRgb(2, 0, 254);
    const QRgb e = qRgb(10, 200, 3), f = qRgb(20, 100, 3), g = qRgb(30, 0, 3), h = qRgb(40, 0, 4);
    const QImage picture = Rgb(4, 4,
                               {a, b, e, f,  //
                                c, d, g, h,  //
                                e, g, a, d,  //
                                f, h, b, c},
                               QImage::Format_RGB32);
    const QImage fitted = FitInside(picture, {2, 2});
    ASSERT_EQ(fitted.size(), QSize(2, 2));
    EXPECT_EQ(fitted.format(), QImage::Format_RGB32);
    EXPECT_EQ(fitted.pixel(0, 0), qRgb(1, 0, 255));
    EXPECT_EQ(fitted.pixel(1, 0), qRgb(25, 75, 3));  // blue 3.25
    EXPECT_EQ(fitted.pixel(0, 1), qRgb(25, 75, 3));
    EXPECT_EQ(fitted.pixel(1, 1), qRgb(1, 0, 255));
}

TEST(FitInside, ThreeToTwoWeighsThePartlyCoveredPixel) {
    // Result pixel 0 covers source 0 whole and half of source 1: (2a + b) / 3; pixel 1
    // (b + 2c) / 3.
    const QImage picture =
        Rgb(3, 1, {qRgba(0, 1, 100, 255), qRgba(4, 0, 101, 0), qRgba(255, 0, 102, 128)},
            QImage::Format_ARGB32);
    const QImage fitted = FitInside(picture, {2, 1});
    ASSERT_EQ(fitted.size(), QSize(2, 1));
    EXPECT_EQ(fitted.format(), QImage::Format_ARGB32);
    // Red 4/3 and 514/3; green 2/3 and 0; blue 301/3 and 305/3; alpha 510/3 and 256/3.
    EXPECT_EQ(fitted.pixel(0, 0), qRgba(1, 1, 100, 170));
    EXPECT_EQ(fitted.pixel(1, 0), qRgba(171, 0, 102, 85));
}

TEST(FitInside, AlphaIsAveragedOnStraightColour) {
    const QImage picture =
        Rgb(2, 1, {qRgba(255, 0, 0, 0), qRgba(0, 0, 255, 255)}, QImage::Format_ARGB32);
    const QImage fitted = FitInside(picture, {1, 1});
    EXPECT_EQ(fitted.pixel(0, 0), qRgba(128, 0, 128, 128));  // each 127.5, halves up
}

TEST(FitInside, PictureThatFitsComesBackAsItIs) {
    for (QImage::Format f : {QImage::Format_RGB32, QImage::Format_Indexed8}) {
        const QImage picture = QImage(128, 64, QImage::Format_ARGB32).convertToFormat(f);
        const QImage fitted = FitInside(picture, {128, 64});
        EXPECT_EQ(fitted.cacheKey(), picture.cacheKey());
        EXPECT_EQ(fitted.format(), f);
    }
}

// The simple definition: every source pixel against every result pixel, the overlap of
// their intervals in units where the source is `to` long a pixel and the result `from`.
QImage ReferenceFit(const QImage& source, QSize size) {
    const QImage picture = source.convertToFormat(QImage::Format_ARGB32);
    const qint64 sw = picture.width(), sh = picture.height();
    const qint64 tw = size.width(), th = size.height();
    auto overlap = [](qint64 a0, qint64 a1, qint64 b0, qint64 b1) {
        return std::max<qint64>(0, std::min(a1, b1) - std::max(a0, b0));
    };
    QImage out(size, QImage::Format_ARGB32);
    for (int oy = 0; oy < th; ++oy) {
        for (int ox = 0; ox < tw; ++ox) {
            qint64 sums[4] = {0, 0, 0, 0};
            for (int y = 0; y < sh; ++y) {
                for (int x = 0; x < sw; ++x) {
                    const qint64 weight = overlap(x * tw, (x + 1) * tw, ox * sw, (ox + 1) * sw) *
                                          overlap(y * th, (y + 1) * th, oy * sh, (oy + 1) * sh);
                    const QRgb p = picture.pixel(x, y);
                    const int channels[4] = {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
                    for (int c = 0; c < 4; ++c) {
                        sums[c] += weight * channels[c];
                    }
                }
            }
            const qint64 area = sw * sh;
            int mean[4];
            for (int c = 0; c < 4; ++c) {
                mean[c] = int((2 * sums[c] + area) / (2 * area));
            }
            out.setPixel(ox, oy, qRgba(mean[0], mean[1], mean[2], mean[3]));
        }
    }
    return source.hasAlphaChannel() ? out : out.convertToFormat(QImage::Format_RGB32);
}

TEST(FitInside, MatchesTheAreaDefinitionForAnyRatioAndLayout) {
    struct Case {
        QSize size;
        QSize box;
        QSize expected;
    };
    const Case cases[] = {
        {{7, 5}, {3, 3}, {3, 2}},          {{13, 11}, {4, 10}, {4, 3}},
        {{50, 3}, {7, 7}, {7, 1}},         {{3, 50}, {7, 7}, {1, 7}},
        {{129, 10}, {128, 64}, {128, 10}}, {{17, 17}, {16, 16}, {16, 16}},
        {{9, 1}, {2, 2}, {2, 1}},
    };
    unsigned seed = 20;
    for (const Case& c : cases) {
        const QImage noise = Noise(QImage(c.size, QImage::Format_ARGB32), ++seed);
        for (QImage::Format f : {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_RGB888,
                                 QImage::Format_Indexed8, QImage::Format_ARGB32_Premultiplied}) {
            const QImage picture = noise.convertToFormat(f);
            const QImage fitted = FitInside(picture, c.box);
            ASSERT_EQ(fitted.size(), c.expected);
            EXPECT_EQ(fitted.format(),
                      picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            EXPECT_EQ(fitted, ReferenceFit(picture, c.expected))
                << c.size.width() << "x" << c.size.height() << " format " << f;
        }
    }
}

// Qt's smooth scaling also averages areas when it reduces, in fixed point: ours must agree
// with it to within its rounding, one step of a channel.
TEST(FitInside, AgreesWithQtSmoothScaling) {
    const QImage picture =
        Noise(QImage(403, 301, QImage::Format_ARGB32), 5).convertToFormat(QImage::Format_RGB32);
    for (QSize box : {QSize(128, 64), QSize(200, 200), QSize(31, 17), QSize(402, 300)}) {
        const QImage fitted = FitInside(picture, box);
        const QImage qt =
            picture.scaled(fitted.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(qt.size(), fitted.size());
        int worst = 0;
        for (int y = 0; y < qt.height(); ++y) {
            for (int x = 0; x < qt.width(); ++x) {
                const QRgb a = fitted.pixel(x, y), b = qt.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        }
        EXPECT_LE(worst, 1) << box.width() << "x" << box.height();
    }
}

}  // namespace

namespace {

// Larger too: the same area definition, and at the sizes where it shrinks FitInside's bytes.
TEST(ScaledByArea, MatchesTheAreaDefinitionGrowingAndShrinking) {
    const QSize cases[][2] = {{{2, 1}, {3, 1}}, {{3, 2}, {7, 5}}, {{5, 4}, {16, 9}},
                              {{1, 1}, {4, 3}}, {{4, 4}, {4, 9}}, {{13, 7}, {5, 3}},
                              {{9, 9}, {9, 9}}};
    unsigned seed = 40;
    for (const auto& [size, to] : cases) {
        const QImage noise = Noise(QImage(size, QImage::Format_ARGB32), ++seed);
        for (QImage::Format f :
             {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_Indexed8}) {
            const QImage picture = noise.convertToFormat(f);
            const QImage scaled = ScaledByArea(picture, to);
            ASSERT_EQ(scaled.size(), to);
            EXPECT_EQ(scaled.convertToFormat(QImage::Format_ARGB32),
                      ReferenceFit(picture, to).convertToFormat(QImage::Format_ARGB32))
                << size.width() << "x" << size.height() << " to " << to.width() << "x"
                << to.height() << " format " << f;
        }
    }
    // Black and white, half a source pixel under the middle one: 127.5 rounds up.
    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(0, 0, 0));
    two.setPixel(1, 0, qRgb(255, 255, 255));
    const QImage three = ScaledByArea(two, {3, 1});
    EXPECT_EQ(three.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(three.pixel(1, 0), qRgb(128, 128, 128));
    EXPECT_EQ(three.pixel(2, 0), qRgb(255, 255, 255));
}

TEST(CoveringSize, SmallestSizeThatCoversTheBox) {
    const struct {
        QSize size;
        QSize box;
        QSize expected;
    } cases[] = {
        {{70, 46}, {160, 100}, {160, 105}},  // 46 x 160 / 70 = 105.14
        {{100, 50}, {40, 40}, {80, 40}},    {{10, 10}, {20, 10}, {20, 20}},
        {{3, 3}, {3, 3}, {3, 3}},           {{4, 2}, {2, 2}, {4, 2}},
        {{300, 7}, {96, 64}, {2743, 64}},  // 300 x 64 / 7 = 2742.86
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CoveringSize(c.size, c.box), c.expected)
            << c.size.width() << "x" << c.size.height();
    }
}

TEST(Placed, ByGravityInsideAndAroundTheOuter) {
    const struct {
        Gravity gravity;
        QPoint inside;  // 4 x 2 in 10 x 7
        QPoint around;  // 10 x 7 in 4 x 2
    } cases[] = {
        {Gravity::Center, {3, 2}, {-3, -2}},    {Gravity::North, {3, 0}, {-3, 0}},
        {Gravity::South, {3, 5}, {-3, -5}},     {Gravity::West, {0, 2}, {0, -2}},
        {Gravity::East, {6, 2}, {-6, -2}},      {Gravity::NorthWest, {0, 0}, {0, 0}},
        {Gravity::NorthEast, {6, 0}, {-6, 0}},  {Gravity::SouthWest, {0, 5}, {0, -5}},
        {Gravity::SouthEast, {6, 5}, {-6, -5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Placed({4, 2}, {10, 7}, c.gravity), c.inside) << int(c.gravity);
        EXPECT_EQ(Placed({10, 7}, {4, 2}, c.gravity), c.around) << int(c.gravity);
    }
}

// Columns of four colours, two rows.
QImage Columns() {
    QImage image(4, 2, QImage::Format_RGB32);
    const QRgb colors[4] = {qRgb(10, 0, 0), qRgb(20, 0, 0), qRgb(30, 0, 0), qRgb(40, 0, 0)};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            image.setPixel(x, y, colors[x]);
        }
    }
    return image;
}

TEST(FillBox, CutsTheOverflowByGravity) {
    const struct {
        Gravity gravity;
        int firstRed;
    } cases[] = {{Gravity::Center, 20}, {Gravity::West, 10}, {Gravity::East, 30}};
    for (const auto& c : cases) {
        const QImage filled = FillBox(Columns(), {2, 2}, c.gravity);
        ASSERT_EQ(filled.size(), QSize(2, 2));
        EXPECT_EQ(qRed(filled.pixel(0, 1)), c.firstRed);
        EXPECT_EQ(qRed(filled.pixel(1, 1)), c.firstRed + 10);
    }
    // Twice as large: each pixel becomes two by two.
    const QImage doubled = FillBox(Columns(), {8, 4}, Gravity::Center);
    ASSERT_EQ(doubled.size(), QSize(8, 4));
    EXPECT_EQ(qRed(doubled.pixel(2, 3)), 20);
    EXPECT_EQ(qRed(doubled.pixel(3, 0)), 20);
}

TEST(PadBox, PutsTheFittedPictureOnTheBackground) {
    const QRgb red = qRgb(255, 0, 0);
    QImage padded = PadBox(Columns(), {6, 3}, Gravity::SouthEast, red);
    ASSERT_EQ(padded.size(), QSize(6, 3));
    EXPECT_EQ(padded.format(), QImage::Format_RGB32);
    EXPECT_EQ(padded.pixel(0, 0), red);
    EXPECT_EQ(padded.pixel(1, 2), red);
    EXPECT_EQ(qRed(padded.pixel(2, 1)), 10);
    EXPECT_EQ(qRed(padded.pixel(5, 2)), 40);

    // A larger picture is fitted first; alpha stays, the background is opaque.
    const QImage alpha = Columns().convertToFormat(QImage::Format_ARGB32);
    padded = PadBox(alpha, {2, 3}, Gravity::North, red);
    ASSERT_EQ(padded.size(), QSize(2, 3));
    EXPECT_EQ(padded.format(), QImage::Format_ARGB32);
    EXPECT_EQ(qRed(padded.pixel(0, 0)), 15);  // 10 and 20 averaged
    EXPECT_EQ(padded.pixel(0, 1), red);
    EXPECT_EQ(padded.pixel(1, 2), red);
}

}  // namespace
