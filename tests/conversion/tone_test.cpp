// The tone's rules and curve, by values worked out by hand from the documented formulas.
#include "conversion/tone.h"

#include <gtest/gtest.h>

namespace {

TEST(Tone, GrayRulesByTheirFormulas) {
    const struct {
        QRgb color;
        int mean;
        int luma;
    } cases[] = {
        {qRgb(255, 255, 255), 255, 255}, {qRgb(255, 0, 0), 85, 76},  // 76245 + 500 = 76745
        {qRgb(0, 255, 0), 85, 150},                                  // 149685 + 500 = 150185
        {qRgb(0, 0, 255), 85, 29},                                   // 29070 + 500 = 29570
        {qRgb(0, 128, 0), 42, 75},                                   // 75136 + 500 = 75636
        {qRgb(1, 1, 1), 1, 1},       // 1000 + 500: the half is dropped with the rest
        {qRgb(10, 20, 31), 20, 18},  // 2990 + 11740 + 3534 + 500 = 18764
        {qRgba(9, 9, 9, 0), 9, 9},   // alpha does not count
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GrayOf(c.color, GrayRule::Mean), c.mean) << std::hex << c.color;
        EXPECT_EQ(GrayOf(c.color, GrayRule::Luma), c.luma) << std::hex << c.color;
    }
}

TEST(Tone, CurveTakesGammaThenContrastThenBrightnessEachRounded) {
    const struct {
        Tone tone;
        int in;
        int out;
    } cases[] = {
        {{}, 77, 77},
        {{.gamma = 2.0}, 64, 128},  // 255 x 0.50098 = 127.75
        {{.gamma = 2.0}, 0, 0},
        {{.gamma = 2.0}, 255, 255},
        {{.gamma = 0.5}, 128, 64},  // 255 x 0.251965 = 64.25
        {{.contrast = 50}, 200, 236},
        {{.contrast = 50}, 50, 11},    // 128 - 117
        {{.contrast = 50}, 20, 0},     // 128 - 162, kept at 0
        {{.contrast = 25}, 130, 131},  // 2.5 goes away from zero
        {{.contrast = 25}, 126, 125},  // and -2.5 too
        {{.contrast = -100}, 3, 128},
        {{.brightness = 30}, 240, 255},
        {{.brightness = -30}, 10, 0},
        {{.gamma = 2.0, .contrast = 50, .brightness = -10}, 64, 118},  // 128, 128, 118
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToneCurve(c.tone)[c.in], c.out)
            << c.in << " gamma " << c.tone.gamma << " contrast " << c.tone.contrast
            << " brightness " << c.tone.brightness;
    }
}

TEST(Tone, NearestLevelsTakeTheLighterAtHalfwayAndBandsStayTheWindowsRule) {
    const Tone nearest{.levels = LevelRule::Nearest};
    const struct {
        const LevelTable* table;
        int brightness;
        int level;
    } cases[] = {
        {&kLevelsG4, 200, 2},  // #C8C8C8 is 0xC0, not white
        {&kLevelsG4, 160, 2},  // halfway between 128 and 192
        {&kLevelsG4, 159, 1}, {&kLevelsG4, 63, 0},  {&kLevelsG4, 64, 1}, {&kLevelsBW, 127, 0},
        {&kLevelsBW, 128, 1}, {&kLevelsG8, 57, 2},   // halfway between 0x27 and 0x4B
        {&kLevelsG8, 56, 1},  {&kLevelsG8, 237, 7},  // halfway between 0xDB and 0xFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToneLevels(nearest, *c.table)[c.brightness], c.level)
            << c.table->name << " " << c.brightness;
    }
    // The plain tone is the band quantizer of every mode, byte for byte.
    for (const LevelTable* table : kLevelTables) {
        const auto levels = ToneLevels({}, *table);
        for (int v = 0; v < 256; ++v) {
            ASSERT_EQ(levels[v], table->indexOf(Quantize(table->mode, v & table->bandMask)))
                << table->name << " " << v;
        }
    }
}

}  // namespace
