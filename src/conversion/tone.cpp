#include "conversion/tone.h"

#include <algorithm>
#include <cmath>

namespace {

int Clamped(long v) {
    return int(std::clamp(v, 0L, 255L));
}

// n / 100 rounded to the nearest integer, halves away from zero.
long RoundedPercent(long n) {
    return n >= 0 ? (n + 50) / 100 : -((-n + 50) / 100);
}

// The lighter of two levels at a tie, as the dithering's nearest level.
int NearestLevel(int v, const LevelTable& table) {
    int best = 0;
    for (int i = 1; i < table.levels(); ++i) {
        const int gray = int(table.colors[i] & 0xFF);
        const int bestGray = int(table.colors[best] & 0xFF);
        if (std::abs(v - gray) <= std::abs(v - bestGray)) {
            best = i;
        }
    }
    return best;
}

}  // namespace

int GrayOf(QRgb color, GrayRule rule) {
    if (rule == GrayRule::Luma) {
        return (299 * qRed(color) + 587 * qGreen(color) + 114 * qBlue(color) + 500) / 1000;
    }
    return (qRed(color) + qGreen(color) + qBlue(color)) / 3;
}

std::array<std::uint8_t, 256> ToneCurve(const Tone& tone) {
    std::array<std::uint8_t, 256> curve{};
    for (int v = 0; v < 256; ++v) {
        long out = v;
        if (tone.gamma != 1.0) {
            out = Clamped(std::lround(255.0 * std::pow(out / 255.0, 1.0 / tone.gamma)));
        }
        out = Clamped(128 + RoundedPercent((out - 128) * (100L + tone.contrast)));
        curve[v] = std::uint8_t(Clamped(out + tone.brightness));
    }
    return curve;
}

std::array<std::uint8_t, 256> ToneLevels(const Tone& tone, const LevelTable& table) {
    const std::array<std::uint8_t, 256> curve = ToneCurve(tone);
    std::array<std::uint8_t, 256> levels{};
    for (int v = 0; v < 256; ++v) {
        const int c = curve[v];
        levels[v] = std::uint8_t(tone.levels == LevelRule::Nearest
                                     ? NearestLevel(c, table)
                                     : table.indexOf(Quantize(table.mode, c & table.bandMask)));
    }
    return levels;
}
