// Dithered renditions: a picture's brightness spread over the few levels of a gray mode so
// that an area keeps its mean brightness, for photos on a calculator screen.
#pragma once

#include <QImage>
#include <QString>
#include <array>
#include <optional>
#include <utility>

#include "conversion/graylevels.h"
#include "conversion/tone.h"

enum class Dither { None, FloydSteinberg, Atkinson, Ordered };

inline constexpr std::array<std::pair<Dither, const char*>, 4> kDitherNames{{
    {Dither::None, "none"},
    {Dither::FloydSteinberg, "floyd-steinberg"},
    {Dither::Atkinson, "atkinson"},
    {Dither::Ordered, "ordered"},
}};

// The names on the command line: "none", "floyd-steinberg", "atkinson", "ordered", spelled
// exactly so; nullopt for any other.
inline std::optional<Dither> DitherNamed(const QString& name) {
    for (const auto& [method, text] : kDitherNames) {
        if (name == QLatin1String(text)) {
            return method;
        }
    }
    return std::nullopt;
}

inline QString DitherName(Dither method) {
    for (const auto& [m, text] : kDitherNames) {
        if (m == method) {
            return QString::fromLatin1(text);
        }
    }
    return {};
}

// The rendition of `picture` in `mode` (gmBW, gmG4 or gmG8): an image of its size made by
// NewRenditionImage, each pixel's index its level index. A picture without pixels gives a
// null image. Each pixel counts with the brightness that the plain conversion takes from it
// (Brightness() of the colour QImage::pixel() reads; alpha plays no part). A level's value is
// the gray of its colour: 0x00 and 0xFF in gmBW; 0x00, 0x80, 0xC0, 0xFF in gmG4; the eight
// grays of gmG8. All arithmetic is in integers, so a result is the same on every run.
//
// None: exactly the plain conversion's rendition of the mode (its brightness bands).
//
// FloydSteinberg and Atkinson: rows from the top, each row from left to right (every row the
// same way, no serpentine). Values are kept in sixteenths: a pixel's value is
// v = 16 x brightness + the error carried to it. It takes the nearest level, the one with
// the least |v - 16 x value|, a tie going to the lighter level, and leaves the error
// e = v - 16 x value. Shares (">>" rounds towards minus infinity):
//   FloydSteinberg: right (7e + 8) >> 4, below left (3e + 8) >> 4, below (5e + 8) >> 4 and
//   below right the rest of e, so the four add up to e exactly.
//   Atkinson: (e + 4) >> 3 to each of right, two right, below left, below, below right and
//   two below; the rest (a quarter) is dropped, as the method means to, which keeps contrast
//   and lets fields near black or white fall to the level.
// Shares that would land outside the picture are dropped. Only three rows of errors are kept.
//
// Ordered: the 8 x 8 Bayer matrix, t = 0 .. 63 at column x mod 8 and row y mod 8 (t = 0 at
// the top left; the picture's top left pixel is at x = 0, y = 0). With `lo` the lightest
// level not above the brightness b and `hi` the next lighter one, a pixel is `hi` when
// 128 x (b - lo) > (2t + 1) x (hi - lo), else `lo`. So of every 8 x 8 pixels of a flat field
// n take `hi`, n the nearest whole number to 64 x (b - lo) / (hi - lo), a half going down;
// a brightness that is a level value stays that level.
//
// The brightness is the tone's (its rule and curve); its level rule does not count here.
// Raises EOutOfResources when the rendition's storage cannot be had.
QImage DitheredRendition(const QImage& picture, TGrayMode mode, Dither method,
                         const Tone& tone = {});
