// The converter's tone controls: how a pixel's colour becomes one brightness, a curve that
// changes that brightness, and how a brightness becomes a mode's level. Without any, each is
// the window's rule, and the conversion is byte for byte the plain one.
#pragma once

#include <QRgb>
#include <array>
#include <cstdint>

#include "conversion/graylevels.h"

// The brightness of a colour: the plain mean of its channels (remainder dropped), or its luma
// by the Rec. 601 weights, (299 R + 587 G + 114 B + 500) / 1000.
enum class GrayRule { Mean, Luma };

// A brightness's level: its band (the brightness's top bits, as the window has it), or the
// level whose gray is nearest (halfway goes to the lighter), as dithering chooses.
enum class LevelRule { Bands, Nearest };

struct Tone {
    GrayRule gray = GrayRule::Mean;
    double gamma = 1.0;  // 0.1 to 10
    int contrast = 0;    // percent, -100 to 100
    int brightness = 0;  // added, -255 to 255
    LevelRule levels = LevelRule::Bands;

    // True when the curve changes no brightness.
    bool flatCurve() const { return gamma == 1.0 && contrast == 0 && brightness == 0; }
    // True when nothing differs from the plain conversion.
    bool plain() const {
        return gray == GrayRule::Mean && flatCurve() && levels == LevelRule::Bands;
    }
};

inline constexpr double kLeastGamma = 0.1;
inline constexpr double kMostGamma = 10.0;

// The brightness of a colour (its alpha ignored) by the rule.
int GrayOf(QRgb color, GrayRule rule);

// The curve, in this order, each step rounded to the nearest integer (halves away from zero)
// and kept within 0 to 255: gamma, v = 255 x (v / 255)^(1 / G); contrast,
// v = 128 + (v - 128) x (100 + C) / 100; brightness, v = v + B.
std::array<std::uint8_t, 256> ToneCurve(const Tone& tone);

// The level index of a mode for every brightness before the curve: the curve, then the rule.
std::array<std::uint8_t, 256> ToneLevels(const Tone& tone, const LevelTable& table);
