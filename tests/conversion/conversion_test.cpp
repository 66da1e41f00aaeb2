#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "conversion/conversion.h"
#include "expectraises.h"
#include "platform/errors/exceptions.h"

namespace {

// The simple definition, pixel by pixel through QImage::pixel.
TColor Expected(const QImage& source, TGrayMode mode, int x, int y) {
    const int b = Brightness(ToTColor(source.pixel(x, y)));
    return Quantize(mode, b & LevelTableOf(mode)->bandMask);
}

void ExpectMatchesDefinition(const QImage& source, const Renditions& r) {
    for (TGrayMode mode : kRenditionModes) {
        const Picture& p = r.of(mode);
        ASSERT_EQ(p.width(), source.width());
        ASSERT_EQ(p.height(), source.height());
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                ASSERT_EQ(p.pixel(x, y), Expected(source, mode, x, y))
                    << "mode " << mode << " at " << x << "," << y;
            }
        }
    }
}

// Every channel sum from 0 to 765, plus a few colours with alpha, in one 32-bit picture.
QImage AllSums() {
    QImage img(64, 13, QImage::Format_ARGB32);
    int i = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x, ++i) {
            const int sum = i % 766;
            const int r = std::min(sum, 255);
            const int g = std::min(sum - r, 255);
            const int b = sum - r - g;
            img.setPixel(x, y, qRgba(r, g, b, (i * 37) % 256));
        }
    }
    return img;
}

TEST(Conversion, TwoPixelExample) {
    QImage img(2, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(1, 0, qRgb(128, 128, 128));
    const Renditions r = ConvertToRenditions(Picture::bitmap(img));
    EXPECT_EQ(r.bw.pixel(0, 0), 0x000000u);
    EXPECT_EQ(r.bw.pixel(1, 0), 0xFFFFFFu);
    EXPECT_EQ(r.g4.pixel(0, 0), 0x808080u);
    EXPECT_EQ(r.g4.pixel(1, 0), 0xC0C0C0u);
    EXPECT_EQ(r.g8.pixel(0, 0), 0x4B4B4Bu);
    EXPECT_EQ(r.g8.pixel(1, 0), 0x939393u);
    EXPECT_EQ(r.g8.pixel(2, 0), kNoLevelColor);  // outside reads as no level
}

TEST(Conversion, EveryFormatMatchesThePixelByPixelDefinition) {
    const QImage source = AllSums();
    const std::vector<QImage::Format> formats{
        QImage::Format_ARGB32,
        QImage::Format_RGB32,
        QImage::Format_RGB888,
        QImage::Format_BGR888,
        QImage::Format_RGB16,
        QImage::Format_RGB555,
        QImage::Format_RGBA8888,
        QImage::Format_RGBX64,
        QImage::Format_Grayscale8,
        QImage::Format_Indexed8,
        QImage::Format_Mono,
        QImage::Format_MonoLSB,
        QImage::Format_ARGB32_Premultiplied,
    };
    for (QImage::Format f : formats) {
        SCOPED_TRACE(f);
        const QImage converted = source.convertToFormat(f);
        ExpectMatchesDefinition(converted, ConvertToRenditions(Picture::bitmap(converted)));
    }
}

TEST(Conversion, SamePictureInEveryExactFormatGivesIdenticalRenditions) {
    // 256 colours at most, so that an indexed copy holds them exactly.
    QImage rgb(16, 16, QImage::Format_RGB32);
    for (int i = 0; i < 256; ++i) {
        rgb.setPixel(i % 16, i / 16, qRgb((i * 53) % 256, (i * 97) % 256, (i * 151) % 256));
    }
    const Renditions reference = ConvertToRenditions(Picture::bitmap(rgb));
    for (QImage::Format f : {QImage::Format_ARGB32, QImage::Format_RGB888, QImage::Format_Indexed8,
                             QImage::Format_RGBA8888}) {
        const QImage copy = rgb.convertToFormat(f, Qt::ThresholdDither | Qt::AvoidDither);
        const Renditions r = ConvertToRenditions(Picture::bitmap(copy));
        for (TGrayMode mode : kRenditionModes) {
            EXPECT_EQ(r.of(mode).image(), reference.of(mode).image()) << f << " mode " << mode;
        }
    }
}

TEST(Conversion, AlphaPlaysNoPart) {
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(200, 200, 200, 0));  // fully transparent, channels kept
    img.setPixel(1, 0, qRgba(200, 200, 200, 255));
    const Renditions r = ConvertToRenditions(Picture::bitmap(img));
    for (TGrayMode mode : kRenditionModes) {
        EXPECT_EQ(r.of(mode).pixel(0, 0), r.of(mode).pixel(1, 0));
    }
    EXPECT_EQ(r.g8.pixel(0, 0), 0xDBDBDBu);  // brightness 200
}

TEST(Conversion, RenditionsStoreLevelColoursExactly) {
    for (TGrayMode mode : kRenditionModes) {
        const LevelTable& t = *LevelTableOf(mode);
        QImage img = NewRenditionImage(mode, t.levels(), 1);
        for (int i = 0; i < t.levels(); ++i) {
            img.setPixel(i, 0, i);
        }
        const Picture p = Picture::bitmap(img);
        for (int i = 0; i < t.levels(); ++i) {
            EXPECT_EQ(p.pixel(i, 0), t.colors[i]);
        }
        EXPECT_EQ(img.depth(), 8);
    }
}

TEST(Conversion, PictureWithNoRowsOrNoColumnsReadsNothing) {
    for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{7, 0}}) {
        // Even a graphic without pixel access converts when it has no pixels to read.
        const Renditions r = ConvertToRenditions(Picture::emptyBitmap(w, h));
        for (TGrayMode mode : kRenditionModes) {
            EXPECT_TRUE(r.of(mode).isBitmap());
            EXPECT_EQ(r.of(mode).width(), w);
            EXPECT_EQ(r.of(mode).height(), h);
        }
    }
}

TEST(Conversion, GraphicWithoutBitmapFails) {
    const Picture icon = Picture::graphic(Picture::Kind::Icon, QImage(4, 4, QImage::Format_ARGB32));
    ExpectRaises<EInvalidOperation>([&] { ConvertToRenditions(icon); },
                                    "Can only modify an image if it contains a bitmap");
}

}  // namespace
