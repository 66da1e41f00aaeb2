#include "conversion/renditionrows.h"

#include "conversion/graylevels.h"
#include "platform/pictures/picture.h"

namespace {

// Direct colour needs no table: the level index of a band is the band shifted right, which is
// the brightness shifted right (the tests hold this to the quantizers). Plain arithmetic on
// restrict rows lets the compiler vectorize the loop.
inline unsigned BrightnessOfSum(unsigned sum) {
    return (sum * 0xAAABu) >> 17;
}  // sum / 3

// Wider vectors where the processor has them, chosen once when the program loads.
#if defined(__x86_64__) && defined(__linux__) && !defined(__clang__)
#define PENUMBRIX_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PENUMBRIX_VECTOR_CLONES
#endif

PENUMBRIX_VECTOR_CLONES
void ConvertRow32(const QRgb* __restrict in, int w, std::uint8_t* __restrict bw,
                  std::uint8_t* __restrict g4, std::uint8_t* __restrict g8) {
    for (int x = 0; x < w; ++x) {
        const QRgb p = in[x];
        const unsigned b = BrightnessOfSum((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF));
        bw[x] = static_cast<std::uint8_t>(b >> kLevelsBW.bandShift);
        g4[x] = static_cast<std::uint8_t>(b >> kLevelsG4.bandShift);
        g8[x] = static_cast<std::uint8_t>(b >> kLevelsG8.bandShift);
    }
}

PENUMBRIX_VECTOR_CLONES
void ConvertRow24(const uchar* __restrict in, int w, std::uint8_t* __restrict bw,
                  std::uint8_t* __restrict g4, std::uint8_t* __restrict g8) {
    for (int x = 0; x < w; ++x) {
        const unsigned b = BrightnessOfSum(unsigned(in[3 * x]) + in[3 * x + 1] + in[3 * x + 2]);
        bw[x] = static_cast<std::uint8_t>(b >> kLevelsBW.bandShift);
        g4[x] = static_cast<std::uint8_t>(b >> kLevelsG4.bandShift);
        g8[x] = static_cast<std::uint8_t>(b >> kLevelsG8.bandShift);
    }
}

PENUMBRIX_VECTOR_CLONES
void BrightnessRow32(const QRgb* __restrict in, int w, std::uint8_t* __restrict out) {
    for (int x = 0; x < w; ++x) {
        const QRgb p = in[x];
        out[x] = static_cast<std::uint8_t>(
            BrightnessOfSum((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)));
    }
}

PENUMBRIX_VECTOR_CLONES
void BrightnessRow24(const uchar* __restrict in, int w, std::uint8_t* __restrict out) {
    for (int x = 0; x < w; ++x) {
        out[x] = static_cast<std::uint8_t>(
            BrightnessOfSum(unsigned(in[3 * x]) + in[3 * x + 1] + in[3 * x + 2]));
    }
}

// Local restrict pointers: byte stores may alias anything, and would otherwise reload the
// tables on every pixel.
template <typename IndexAt>
void ConvertIndexes(int w, const std::array<std::array<std::uint8_t, 256>, 3>& tables,
                    const std::array<std::uint8_t*, 3>& out, IndexAt indexAt) {
    const std::uint8_t* __restrict tbw = tables[0].data();
    const std::uint8_t* __restrict tg4 = tables[1].data();
    const std::uint8_t* __restrict tg8 = tables[2].data();
    std::uint8_t* __restrict bw = out[0];
    std::uint8_t* __restrict g4 = out[1];
    std::uint8_t* __restrict g8 = out[2];
    for (int x = 0; x < w; ++x) {
        const unsigned i = indexAt(x);
        bw[x] = tbw[i];
        g4[x] = tg4[i];
        g8[x] = tg8[i];
    }
}

}  // namespace

bool RenditionRowConverter::reads(QImage::Format format) {
    switch (format) {
        case QImage::Format_Indexed8:
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
        case QImage::Format_RGB888:
        case QImage::Format_BGR888:
            return true;
        default:
            return false;
    }
}

RenditionRowConverter::RenditionRowConverter(QImage::Format format, const QList<QRgb>& colors,
                                             const Tone& tone)
    : plain_(tone.plain()), gray_(tone.gray), curve_(ToneCurve(tone)) {
    for (int m = 0; m < 3; ++m) {
        levelOf_[m] = ToneLevels(tone, *LevelTableOf(kRenditionModes[m]));
    }
    switch (format) {
        case QImage::Format_Indexed8:
            layout_ = Layout::Indexed;
            break;
        case QImage::Format_Mono:
            layout_ = Layout::Mono;
            break;
        case QImage::Format_MonoLSB:
            layout_ = Layout::MonoLsb;
            break;
        case QImage::Format_RGB888:
        case QImage::Format_BGR888:
            layout_ = Layout::Rgb24;  // the sum of the channels is the same either way
            redFirst_ = format == QImage::Format_RGB888;
            break;
        default:
            layout_ = Layout::Rgb32;
            break;
    }
    // A palette entry's level index in each mode, through the mode's quantizer (or the tone);
    // an index past the table reads as 0, as QImage::pixel() has it.
    for (int i = 0; i < 256; ++i) {
        const QRgb rgb = i < colors.size() ? colors[i] : 0;
        const TColor color =
            TColor(qRed(rgb)) | TColor(qGreen(rgb)) << 8 | TColor(qBlue(rgb)) << 16;
        if (!plain_) {
            const int gray = GrayOf(rgb, gray_);
            brightnessOf_[i] = curve_[gray];
            for (int m = 0; m < 3; ++m) {
                indexOf_[m][i] = levelOf_[m][gray];
            }
            continue;
        }
        brightnessOf_[i] = static_cast<std::uint8_t>(Brightness(color));
        for (int m = 0; m < 3; ++m) {
            const LevelTable& table = *LevelTableOf(kRenditionModes[m]);
            const TColor level = Quantize(table.mode, Brightness(color) & table.bandMask);
            indexOf_[m][i] = static_cast<std::uint8_t>(table.indexOf(level));
        }
    }
}

QRgb RenditionRowConverter::colorAt(const uchar* row, int x) const {
    if (layout_ == Layout::Rgb32) {
        return reinterpret_cast<const QRgb*>(row)[x];
    }
    const uchar* p = row + 3 * x;
    return redFirst_ ? qRgb(p[0], p[1], p[2]) : qRgb(p[2], p[1], p[0]);
}

// Direct colour with a tone: each pixel's brightness by the rule, then the tables.
void RenditionRowConverter::convertToned(const uchar* row, int width,
                                         const std::array<std::uint8_t*, 3>& out) const {
    for (int x = 0; x < width; ++x) {
        const int gray = GrayOf(colorAt(row, x), gray_);
        out[0][x] = levelOf_[0][gray];
        out[1][x] = levelOf_[1][gray];
        out[2][x] = levelOf_[2][gray];
    }
}

void RenditionRowConverter::brightnessToned(const uchar* row, int width, std::uint8_t* out) const {
    for (int x = 0; x < width; ++x) {
        out[x] = curve_[GrayOf(colorAt(row, x), gray_)];
    }
}

void RenditionRowConverter::convert(const uchar* row, int width,
                                    const std::array<std::uint8_t*, 3>& out) const {
    switch (layout_) {
        case Layout::Indexed:
            ConvertIndexes(width, indexOf_, out, [row](int x) { return unsigned(row[x]); });
            break;
        case Layout::Mono:
            ConvertIndexes(width, indexOf_, out,
                           [row](int x) { return unsigned(row[x >> 3] >> (7 - (x & 7))) & 1; });
            break;
        case Layout::MonoLsb:
            ConvertIndexes(width, indexOf_, out,
                           [row](int x) { return unsigned(row[x >> 3] >> (x & 7)) & 1; });
            break;
        case Layout::Rgb32:
        case Layout::Rgb24:
            if (!plain_) {
                convertToned(row, width, out);
            } else if (layout_ == Layout::Rgb32) {
                ConvertRow32(reinterpret_cast<const QRgb*>(row), width, out[0], out[1], out[2]);
            } else {
                ConvertRow24(row, width, out[0], out[1], out[2]);
            }
            break;
    }
}

void RenditionRowConverter::brightness(const uchar* row, int width, std::uint8_t* out) const {
    const std::uint8_t* table = brightnessOf_.data();
    switch (layout_) {
        case Layout::Indexed:
            for (int x = 0; x < width; ++x) {
                out[x] = table[row[x]];
            }
            break;
        case Layout::Mono:
            for (int x = 0; x < width; ++x) {
                out[x] = table[(row[x >> 3] >> (7 - (x & 7))) & 1];
            }
            break;
        case Layout::MonoLsb:
            for (int x = 0; x < width; ++x) {
                out[x] = table[(row[x >> 3] >> (x & 7)) & 1];
            }
            break;
        case Layout::Rgb32:
        case Layout::Rgb24:
            if (!plain_) {
                brightnessToned(row, width, out);
            } else if (layout_ == Layout::Rgb32) {
                BrightnessRow32(reinterpret_cast<const QRgb*>(row), width, out);
            } else {
                BrightnessRow24(row, width, out);
            }
            break;
    }
}

PictureRows::PictureRows(const QImage& picture, const Tone& tone)
    : picture_(picture),
      direct_(RenditionRowConverter::reads(picture.format())),
      converter_(direct_ ? picture.format() : QImage::Format_ARGB32, picture.colorTable(), tone) {}

const uchar* PictureRows::row(int y, QImage& holder) const {
    if (direct_) {
        return picture_.constScanLine(y);
    }
    holder = RowAsArgb32(picture_, y, picture_.width());
    return holder.constScanLine(0);
}

void PictureRows::convert(int y, const std::array<std::uint8_t*, 3>& out) const {
    QImage holder;
    converter_.convert(row(y, holder), picture_.width(), out);
}

void PictureRows::brightness(int y, std::uint8_t* out) const {
    QImage holder;
    converter_.brightness(row(y, holder), picture_.width(), out);
}
