#include "conversion/transparency.h"

#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "bytes.h"
#include "conversion/conversion.h"
#include "output/picturebin.h"
#include "pictures.h"

namespace {

QImage Row(QImage::Format format, const std::vector<QRgb>& pixels) {
    QImage image(int(pixels.size()), 1, QImage::Format_ARGB32);
    for (int x = 0; x < image.width(); ++x) {
        image.setPixel(x, 0, pixels[x]);
    }
    return image.convertToFormat(format);
}

struct OverCase {
    QRgb pixel;       // straight colour and alpha
    QRgb background;  // opaque
    QRgb expected;
};

TEST(OverBackground, CompositesEachChannelRoundedToNearest) {
    const std::vector<OverCase> cases{
        // Alpha 0 gives the background whatever the stored colour, 255 the colour itself.
        {qRgba(200, 10, 99, 0), qRgb(30, 40, 50), qRgb(30, 40, 50)},
        {qRgba(200, 10, 99, 255), qRgb(30, 40, 50), qRgb(200, 10, 99)},
        // Either side of half: 255 * 127 / 255 is 127 and 255 * 128 / 255 is 128, white over
        // black and black over white alike.
        {qRgba(255, 0, 255, 127), qRgb(0, 255, 0), qRgb(127, 128, 127)},
        {qRgba(255, 0, 255, 128), qRgb(0, 255, 0), qRgb(128, 127, 128)},
        // The rounding: 1 * 128 / 255 = 0.502 gives 1, 1 * 127 / 255 = 0.498 gives 0.
        {qRgba(1, 1, 1, 128), qRgb(0, 0, 0), qRgb(1, 1, 1)},
        {qRgba(1, 1, 1, 127), qRgb(0, 0, 0), qRgb(0, 0, 0)},
        // 100 * 200 + 50 * 55 = 22750, / 255 = 89.2; 0 * 200 + 255 * 55 = 14025, = 55.
        {qRgba(100, 0, 255, 200), qRgb(50, 255, 0), qRgb(89, 55, 200)},
    };
    std::vector<QRgb> pixels;
    for (const OverCase& c : cases) {
        pixels.push_back(c.pixel);
    }
    const QImage picture = Row(QImage::Format_ARGB32, pixels);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const QImage single = picture.copy(int(i), 0, 1, 1);
        const QImage over = OverBackground(single, cases[i].background);
        EXPECT_EQ(over.format(), QImage::Format_RGB32);
        EXPECT_EQ(over.pixel(0, 0), cases[i].expected);
    }
    // The picture itself is left as it was.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(picture.pixel(int(i), 0), cases[i].pixel);
    }
}

TEST(OverBackground, TakesTheStraightColourOfOtherLayouts) {
    // Stored premultiplied 128, 64, 0 at alpha 128 is straight 255, 127 or 128, 0: over
    // black 128, 64, 0 (taking the stored values as straight would give 64, 32, 0).
    QImage premultiplied(1, 1, QImage::Format_ARGB32_Premultiplied);
    reinterpret_cast<QRgb*>(premultiplied.scanLine(0))[0] = qRgba(128, 64, 0, 128);
    EXPECT_EQ(OverBackground(premultiplied, qRgb(0, 0, 0)).pixel(0, 0), qRgb(128, 64, 0));

    // Alpha in a colour table.
    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(255, 0, 0, 0), qRgba(0, 0, 255, 255)});
    indexed.setPixel(0, 0, 0);
    indexed.setPixel(1, 0, 1);
    const QImage over = OverBackground(indexed, qRgb(0, 255, 0));
    EXPECT_EQ(over.format(), QImage::Format_RGB32);
    EXPECT_EQ(over.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(over.pixel(1, 0), qRgb(0, 0, 255));
}

TEST(OverBackground, LeavesAPictureWithoutAlphaUnchanged) {
    const QImage rgb = Row(QImage::Format_RGB32, {qRgb(1, 2, 3), qRgb(250, 128, 0)});
    const QImage over = OverBackground(rgb, qRgb(255, 255, 255));
    EXPECT_EQ(over.format(), QImage::Format_RGB32);
    EXPECT_EQ(over, rgb);
    EXPECT_TRUE(OverBackground(QImage(), qRgb(0, 0, 0)).isNull());
}

QByteArray PackedMask(const QImage& picture) {
    const QImage mask = TransparencyMask(picture);
    EXPECT_EQ(mask.format(), QImage::Format_Indexed8);
    EXPECT_EQ(mask.size(), picture.size());
    return PackPictureBin(Picture::bitmap(mask), gmBW, picture.width(), picture.height());
}

// Nine pixels a row, so the second byte of each row holds one pixel and seven fill bits.
QImage NineWide(QImage::Format format) {
    const std::vector<int> alphas{0,   127, 128, 255, 0,   1,   254, 255, 127,  // row 0
                                  255, 255, 255, 255, 255, 255, 255, 128, 0};   // row 1
    QImage image(9, 2, QImage::Format_ARGB32);
    for (int i = 0; i < int(alphas.size()); ++i) {
        // Colours of every kind, black and white among them: only alpha counts.
        image.setPixel(i % 9, i / 9, qRgba((i * 97) % 256, i % 2 ? 255 : 0, 0, alphas[i]));
    }
    return image.convertToFormat(format);
}

TEST(TransparencyMask, SetsABitWhereAlphaIsBelowHalfWithFillBitsZero) {
    // Row 0: 1 1 0 0 1 1 0 0 | 1; row 1: 0 0 0 0 0 0 0 0 | 1.
    const QByteArray expected = Bytes({0xCC, 0x80, 0x00, 0x80});
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
                                        QImage::Format_RGBA8888, QImage::Format_RGBA64}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(PackedMask(NineWide(format)).toHex(' '), expected.toHex(' '));
    }
}

TEST(TransparencyMask, IsAllZeroWithoutAlpha) {
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888,
                                        QImage::Format_Grayscale8, QImage::Format_Mono}) {
        SCOPED_TRACE(format);
        const QImage picture = NineWide(format);
        ASSERT_FALSE(picture.hasAlphaChannel());
        EXPECT_EQ(PackedMask(picture).toHex(' '), Bytes({0, 0, 0, 0}).toHex(' '));
    }
    // An opaque black picture: had the mask followed colour, every bit would be 1.
    EXPECT_EQ(PackedMask(Filled(9, 1, qRgb(0, 0, 0))).toHex(' '), Bytes({0, 0}).toHex(' '));
    EXPECT_TRUE(TransparencyMask(QImage()).isNull());
}

}  // namespace
