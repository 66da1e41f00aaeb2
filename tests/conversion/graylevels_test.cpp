#include <gtest/gtest.h>

#include <array>
#include <tuple>

#include "conversion/graylevels.h"

namespace {

TColor QuantizedBrightness(TGrayMode mode, int brightness) {
    return Quantize(mode, brightness & LevelTableOf(mode)->bandMask);
}

struct BandCase {
    TGrayMode mode;
    int brightness;
    TColor expected;
};

class BandEdges : public testing::TestWithParam<BandCase> {};

TEST_P(BandEdges, BrightnessPicksItsLevel) {
    const BandCase c = GetParam();
    EXPECT_EQ(QuantizedBrightness(c.mode, c.brightness), c.expected)
        << "mode " << c.mode << " brightness " << c.brightness;
}

INSTANTIATE_TEST_SUITE_P(
    AllModes, BandEdges,
    testing::Values(
        BandCase{gmBW, 0, 0x000000}, BandCase{gmBW, 127, 0x000000}, BandCase{gmBW, 128, 0xFFFFFF},
        BandCase{gmBW, 255, 0xFFFFFF}, BandCase{gmG4, 63, 0x000000}, BandCase{gmG4, 64, 0x808080},
        BandCase{gmG4, 127, 0x808080}, BandCase{gmG4, 128, 0xC0C0C0}, BandCase{gmG4, 191, 0xC0C0C0},
        BandCase{gmG4, 192, 0xFFFFFF}, BandCase{gmG4, 255, 0xFFFFFF}, BandCase{gmG8, 31, 0x000000},
        BandCase{gmG8, 32, 0x272727}, BandCase{gmG8, 95, 0x4B4B4B}, BandCase{gmG8, 96, 0x6F6F6F},
        BandCase{gmG8, 127, 0x6F6F6F}, BandCase{gmG8, 128, 0x939393}, BandCase{gmG8, 159, 0x939393},
        BandCase{gmG8, 160, 0xB7B7B7}, BandCase{gmG8, 191, 0xB7B7B7}, BandCase{gmG8, 192, 0xDBDBDB},
        BandCase{gmG8, 223, 0xDBDBDB}, BandCase{gmG8, 224, 0xFFFFFF}, BandCase{gmG8, 255, 0xFFFFFF},
        // Level colours are not fixed points of the mapping.
        BandCase{gmG4, Brightness(0x808080), 0xC0C0C0},
        BandCase{gmG8, Brightness(0x808080), 0x939393},
        BandCase{gmG4, Brightness(0xC0C0C0), 0xFFFFFF}));

TEST(Quantizers, ArgumentsThatAreNoLowerBandGiveWhite) {
    for (int arg : {1, 0x55, 0x7F, 0xFF, 0x100, -1, -0x80, 0x7FFFFFFF}) {
        SCOPED_TRACE(arg);
        EXPECT_EQ(QuantizeBW(arg), 0xFFFFFFu);
        EXPECT_EQ(QuantizeG4(arg), 0xFFFFFFu);
        EXPECT_EQ(QuantizeG8(arg), 0xFFFFFFu);
    }
    EXPECT_EQ(QuantizeBW(0x80), 0xFFFFFFu);
    EXPECT_EQ(QuantizeG4(0xC0), 0xFFFFFFu);
    EXPECT_EQ(QuantizeG8(0xE0), 0xFFFFFFu);
}

TEST(Quantizers, EveryG8LevelIsReachedBy32Brightnesses) {
    std::array<int, 8> hits{};
    for (int b = 0; b <= 255; ++b) {
        const int index = kLevelsG8.indexOf(QuantizedBrightness(gmG8, b));
        ASSERT_GE(index, 0) << b;
        ++hits[index];
    }
    for (int h : hits) {
        EXPECT_EQ(h, 32);
    }
}

TEST(LevelTables, MatchTheirModesAndAreRisingGrays) {
    for (TGrayMode mode : kRenditionModes) {
        const LevelTable& t = *LevelTableOf(mode);
        EXPECT_EQ(t.mode, mode);
        EXPECT_EQ(t.levels(), 1 << t.planes);
        EXPECT_EQ(t.colors.front(), 0x000000u);
        EXPECT_EQ(t.colors.back(), 0xFFFFFFu);
        for (int i = 0; i < t.levels(); ++i) {
            const TColor c = t.colors[i];
            EXPECT_EQ(c >> 24, 0u);
            EXPECT_EQ(c & 0xFF, (c >> 8) & 0xFF);
            EXPECT_EQ(c & 0xFF, (c >> 16) & 0xFF);
            if (i > 0) {
                EXPECT_GT(c, t.colors[i - 1]);
            }
            // The band of each level maps back onto that level.
            EXPECT_EQ(Quantize(mode, i << t.bandShift), c);
            EXPECT_EQ(t.indexOf(c), i);
        }
    }
    EXPECT_EQ(LevelTableOf(gmOriginal), nullptr);
}

TEST(Brightness, IsThePlainMeanWithTheRemainderDropped) {
    const std::array<std::tuple<TColor, int>, 8> cases{{
        {0x0000FF, 85},   // pure red
        {0x00FF00, 85},   // pure green
        {0xFF0000, 85},   // pure blue
        {0x00FFFF, 170},  // two channels at 255
        {0x7F8080, 127},  // R 128, G 128, B 127: 383 / 3
        {0x3F4040, 63},   // R 64, G 64, B 63: 191 / 3
        {0xFF000000, 0},  // the top byte plays no part
        {0xFFFFFFFF, 255},
    }};
    for (const auto& [color, expected] : cases) {
        EXPECT_EQ(Brightness(color), expected) << std::hex << color;
    }
}

}  // namespace
