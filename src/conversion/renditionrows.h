// One row of a picture into the level indexes of its three renditions: the one quantizing
// step, shared by the whole-picture pass and by rows streamed straight from a file.
#pragma once

#include <QImage>
#include <QList>
#include <array>
#include <cstdint>

#include "conversion/tone.h"

// The widest vector instructions that packPlaneBits may use, where the processor has them:
// all of them in the programs; fewer in the tests and benchmarks that hold each kernel to the
// plain definition.
enum class RowKernels { Plain, Ssse3, Avx2 };

class RenditionRowConverter {
public:
    // Rows of `format`: Indexed8, Mono and MonoLSB with `colors` as their table (an index past
    // it reads as black), RGB32, ARGB32, ARGB32_Premultiplied, RGB888 and BGR888. The tone
    // decides each pixel's brightness and level; the plain one is the window's conversion.
    RenditionRowConverter(QImage::Format format, const QList<QRgb>& colors, const Tone& tone = {},
                          RowKernels kernels = RowKernels::Avx2);

    // Whether rows of `format` are read directly; other layouts go through Qt's conversion to
    // 32 bits first.
    static bool reads(QImage::Format format);

    // The level index of each of the `width` pixels at `row` for gmBW, gmG4 and gmG8, in that
    // order, written to out[0], out[1] and out[2].
    void convert(const uchar* row, int width, const std::array<std::uint8_t*, 3>& out) const;

    // Whether packPlaneBits reads rows of this converter: direct colour in the plain tone.
    bool packsPlaneBits() const;
    // The renditions' planes of one such row at once. In the plain tone a pixel's ink in every
    // mode is the top bits of 255 - brightness: bits 7 (bw); 7 and 6 (g4); 7, 6 and 5 (g8).
    // bits[k] gets bit 5 + k of each pixel, eight pixels a byte, the first in the top bit, and
    // 0 (white) for the bits past `width`: plane c of a mode of P planes is bits[3 - P + c].
    // Each of bits[k] takes (width + 7) / 8 bytes.
    void packPlaneBits(const uchar* row, int width, const std::array<std::uint8_t*, 3>& bits) const;

    // The brightness of each of the `width` pixels at `row`, the same that the level indexes
    // above are taken from (after the tone's curve), written to out.
    void brightness(const uchar* row, int width, std::uint8_t* out) const;

private:
    enum class Layout { Indexed, Mono, MonoLsb, Rgb32, Rgb24 };
    void convertToned(const uchar* row, int width, const std::array<std::uint8_t*, 3>& out) const;
    void brightnessToned(const uchar* row, int width, std::uint8_t* out) const;
    QRgb colorAt(const uchar* row, int x) const;  // direct colour only

    Layout layout_;
    bool redFirst_ = false;  // RGB888 rather than BGR888
    bool plain_;             // the vectorized rules of the plain tone for direct colour
    RowKernels kernels_;
    GrayRule gray_;
    std::array<std::array<std::uint8_t, 256>, 3> levelOf_{};  // level index by brightness
    std::array<std::uint8_t, 256> curve_{};                   // brightness after the curve
    std::array<std::array<std::uint8_t, 256>, 3> indexOf_{};  // level index by colour index
    std::array<std::uint8_t, 256> brightnessOf_{};            // brightness by colour index
};
