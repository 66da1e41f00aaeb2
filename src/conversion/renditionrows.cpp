#include "conversion/renditionrows.h"

#include <algorithm>
#include <cstring>

#include "conversion/graylevels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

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

// Inks of eight pixels as 255 - brightness, one a byte in a word, the first pixel lowest;
// those past `count` 0 (white).
template <typename SumAt>
inline std::uint64_t Inks8(int count, SumAt sumAt) {
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i) {
        v |= std::uint64_t(255 - BrightnessOfSum(sumAt(i))) << (8 * i);
    }
    return v;
}

// Bit k of each of eight bytes gathered into one byte, the first byte's bit in bit 7 (the
// multiplier moves byte i's bit to bit 63 - i, every product term in a place of its own).
inline std::uint8_t GatherBit(std::uint64_t v, int k) {
    return static_cast<std::uint8_t>((((v >> k) & 0x0101010101010101u) * 0x8040201008040201u) >>
                                     56);
}

template <typename SumAt>
void PackPlaneBitsPortable(int begin, int width, const std::array<std::uint8_t*, 3>& bits,
                           SumAt sumAt) {
    for (int j = begin / 8; 8 * j < width; ++j) {
        const std::uint64_t inks =
            Inks8(std::min(8, width - 8 * j), [&](int i) { return sumAt(8 * j + i); });
        for (int k = 0; k < 3; ++k) {
            bits[k][j] = GatherBit(inks, 5 + k);
        }
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PENUMBRIX_VECTOR_PLANE_BITS 1
// Eight pixels' brightness, one a 32-bit lane: the channels summed by two multiply-adds, then
// the same multiply and shift as BrightnessOfSum. 24-bit pixels are spread to 32-bit lanes by
// two 16-byte loads of four pixels each; the second reads four bytes past the eighth pixel.
template <int kBytes>
__attribute__((target("avx2"))) inline __m256i Brightness8Avx2(const uchar* in) {
    __m256i p;
    if constexpr (kBytes == 4) {
        p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    } else {
        const __m256i spread =
            _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3,
                             4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        const __m256i halves = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12)), 1);
        p = _mm256_shuffle_epi8(halves, spread);
    }
    const __m256i channels = _mm256_set1_epi32(0x00010101);  // blue, green, red; not alpha
    const __m256i sum = _mm256_madd_epi16(_mm256_maddubs_epi16(p, channels), _mm256_set1_epi16(1));
    return _mm256_srli_epi32(_mm256_mullo_epi32(sum, _mm256_set1_epi32(0xAAAB)), 17);
}

// Thirty-two pixels of kBytes bytes at a time: their brightness packed to bytes in pixel
// order, inverted, each run of eight reversed so that the first pixel lands in the top bit, and
// bit k of every byte taken by one movemask. Gives the pixels done, a multiple of 32; a 24-bit
// row keeps two pixels after the last run, for the loads that read past it.
template <int kBytes>
__attribute__((target("avx2"))) int PackPlaneBitsAvx2(const uchar* row, int width,
                                                      const std::array<std::uint8_t*, 3>& bits) {
    constexpr int kSpare = kBytes == 3 ? 2 : 0;
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,
                                             7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    int x = 0;
    for (; x + 32 + kSpare <= width; x += 32) {
        const uchar* in = row + std::size_t(x) * kBytes;
        // The packs interleave the 128-bit lanes; the permutation puts the pixels back in order.
        const __m256i lo = _mm256_packus_epi32(Brightness8Avx2<kBytes>(in),
                                               Brightness8Avx2<kBytes>(in + 8 * kBytes));
        const __m256i hi = _mm256_packus_epi32(Brightness8Avx2<kBytes>(in + 16 * kBytes),
                                               Brightness8Avx2<kBytes>(in + 24 * kBytes));
        const __m256i b = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lo, hi), order);
        const __m256i inks =
            _mm256_shuffle_epi8(_mm256_xor_si256(b, _mm256_set1_epi8(-1)), reverse);
        for (int k = 0; k < 3; ++k) {
            // Bit 5 + k of each byte to its top bit; 16-bit shifts keep each byte's own bit there.
            const auto mask = static_cast<std::uint32_t>(
                _mm256_movemask_epi8(_mm256_sll_epi16(inks, _mm_cvtsi32_si128(2 - k))));
            std::memcpy(bits[k] + x / 8, &mask, sizeof mask);
        }
    }
    return x;
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The same in 128-bit vectors, for processors without AVX2. Sixteen-bit lanes suffice: a sum
// is at most 765, and the high half of its product with 0xAAAB, shifted once more, is the
// product shifted by 17.
template <int kBytes>
__attribute__((target("ssse3"))) inline __m128i Sums4Ssse3(const uchar* in) {
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    if constexpr (kBytes == 3) {
        p = _mm_shuffle_epi8(p,
                             _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
    }
    // Blue + green and red of each pixel, in two 16-bit lanes.
    return _mm_maddubs_epi16(p, _mm_set1_epi32(0x00010101));
}

template <int kBytes>
__attribute__((target("ssse3"))) inline __m128i Brightness8Ssse3(const uchar* in) {
    const __m128i sum = _mm_hadd_epi16(Sums4Ssse3<kBytes>(in), Sums4Ssse3<kBytes>(in + 4 * kBytes));
    return _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(short(0xAAAB))), 1);
}

// Sixteen pixels at a time, as PackPlaneBitsAvx2 does thirty-two.
template <int kBytes>
__attribute__((target("ssse3"))) int PackPlaneBitsSsse3(const uchar* row, int width,
                                                        const std::array<std::uint8_t*, 3>& bits) {
    constexpr int kSpare = kBytes == 3 ? 2 : 0;
    const __m128i reverse = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    int x = 0;
    for (; x + 16 + kSpare <= width; x += 16) {
        const uchar* in = row + std::size_t(x) * kBytes;
        const __m128i b = _mm_packus_epi16(Brightness8Ssse3<kBytes>(in),
                                           Brightness8Ssse3<kBytes>(in + 8 * kBytes));
        const __m128i inks = _mm_shuffle_epi8(_mm_xor_si128(b, _mm_set1_epi8(-1)), reverse);
        for (int k = 0; k < 3; ++k) {
            const auto mask = static_cast<std::uint16_t>(
                _mm_movemask_epi8(_mm_sll_epi16(inks, _mm_cvtsi32_si128(2 - k))));
            std::memcpy(bits[k] + x / 8, &mask, sizeof mask);
        }
    }
    return x;
}

bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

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
                                             const Tone& tone, RowKernels kernels)
    : plain_(tone.plain()), kernels_(kernels), gray_(tone.gray), curve_(ToneCurve(tone)) {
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

bool RenditionRowConverter::packsPlaneBits() const {
    return plain_ && (layout_ == Layout::Rgb32 || layout_ == Layout::Rgb24);
}

void RenditionRowConverter::packPlaneBits(const uchar* row, int width,
                                          const std::array<std::uint8_t*, 3>& bits) const {
    const bool rgb24 = layout_ == Layout::Rgb24;
    int done = 0;
#ifdef PENUMBRIX_VECTOR_PLANE_BITS
    if (kernels_ >= RowKernels::Avx2 && HasAvx2()) {
        done =
            rgb24 ? PackPlaneBitsAvx2<3>(row, width, bits) : PackPlaneBitsAvx2<4>(row, width, bits);
    } else if (kernels_ >= RowKernels::Ssse3 && HasSsse3()) {
        done = rgb24 ? PackPlaneBitsSsse3<3>(row, width, bits)
                     : PackPlaneBitsSsse3<4>(row, width, bits);
    }
#endif
    if (rgb24) {
        PackPlaneBitsPortable(done, width, bits, [row](int x) {
            return unsigned(row[3 * x]) + row[3 * x + 1] + row[3 * x + 2];
        });
        return;
    }
    const auto* in = reinterpret_cast<const QRgb*>(row);
    PackPlaneBitsPortable(done, width, bits, [in](int x) {
        const QRgb p = in[x];
        return (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF);
    });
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
