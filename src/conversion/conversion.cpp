#include "conversion/conversion.h"

#include <array>
#include <cstdint>
#include <utility>

#include "platform/exceptions.h"
#include "platform/imagestorage.h"

namespace {

constexpr int kMaxSum = 3 * 255;

// Level index of every rendition mode for each channel sum R + G + B.
struct SumTables {
    std::array<std::array<std::uint8_t, kMaxSum + 1>, 3> index{};

    SumTables() {
        for (int m = 0; m < 3; ++m) {
            const LevelTable& table = *LevelTableOf(kRenditionModes[m]);
            for (int sum = 0; sum <= kMaxSum; ++sum) {
                const TColor level = Quantize(table.mode, (sum / 3) & table.bandMask);
                index[m][sum] = static_cast<std::uint8_t>(table.indexOf(level));
            }
        }
    }
};

const SumTables& sumTables() {
    static const SumTables tables;
    return tables;
}

// Writes one output row from the channel sum of each pixel. Local restrict pointers: byte
// stores may alias anything, and would otherwise reload the tables on every pixel.
class RowWriter {
public:
    RowWriter(std::array<QImage, 3>& dst, int y)
        : bw_(dst[0].scanLine(y)), g4_(dst[1].scanLine(y)), g8_(dst[2].scanLine(y)) {}

    void put(int x, unsigned sum) const {
        bw_[x] = tbw_[sum];
        g4_[x] = tg4_[sum];
        g8_[x] = tg8_[sum];
    }

private:
    const std::uint8_t* __restrict tbw_ = sumTables().index[0].data();
    const std::uint8_t* __restrict tg4_ = sumTables().index[1].data();
    const std::uint8_t* __restrict tg8_ = sumTables().index[2].data();
    std::uint8_t* __restrict bw_;
    std::uint8_t* __restrict g4_;
    std::uint8_t* __restrict g8_;
};

unsigned sumOf(QRgb rgb) {
    return qRed(rgb) + qGreen(rgb) + qBlue(rgb);
}

// Direct colour needs no table: the level index of a band is the band shifted right, which is
// the brightness shifted right (the tables agree, and the tests hold both to the quantizers).
// Plain arithmetic on restrict rows lets the compiler vectorize the loop.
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

void convertRows(const QImage& src, std::array<QImage, 3>& dst) {
    const int w = src.width();
    const int h = src.height();

    switch (src.format()) {
        case QImage::Format_Indexed8:
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB: {
            // One channel sum per palette entry; an index past the table reads as 0, as
            // QImage::pixel() has it.
            std::array<unsigned, 256> sums{};
            const QList<QRgb> colors = src.colorTable();
            for (int i = 0; i < colors.size() && i < 256; ++i) {
                sums[i] = sumOf(colors[i]);
            }
            const QImage::Format f = src.format();
            for (int y = 0; y < h; ++y) {
                const RowWriter writer(dst, y);
                const uchar* row = src.constScanLine(y);
                for (int x = 0; x < w; ++x) {
                    unsigned index;
                    if (f == QImage::Format_Indexed8) {
                        index = row[x];
                    } else if (f == QImage::Format_Mono) {
                        index = (row[x >> 3] >> (7 - (x & 7))) & 1;
                    } else {
                        index = (row[x >> 3] >> (x & 7)) & 1;
                    }
                    writer.put(x, sums[index]);
                }
            }
            break;
        }
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            for (int y = 0; y < h; ++y) {
                ConvertRow32(reinterpret_cast<const QRgb*>(src.constScanLine(y)), w,
                             dst[0].scanLine(y), dst[1].scanLine(y), dst[2].scanLine(y));
            }
            break;
        case QImage::Format_RGB888:
        case QImage::Format_BGR888:
            for (int y = 0; y < h; ++y) {
                ConvertRow24(src.constScanLine(y), w, dst[0].scanLine(y), dst[1].scanLine(y),
                             dst[2].scanLine(y));
            }
            break;
        default: {
            // Rarer layouts: one row at a time through Qt's own conversion to 32 bits.
            for (int y = 0; y < h; ++y) {
                const RowWriter writer(dst, y);
                const QImage wide = RowAsArgb32(src, y, w);
                const auto* row = reinterpret_cast<const QRgb*>(wide.constScanLine(0));
                for (int x = 0; x < w; ++x) {
                    writer.put(x, sumOf(row[x]));
                }
            }
            break;
        }
    }
}

}  // namespace

const Picture& Renditions::of(TGrayMode mode) const {
    switch (mode) {
        case gmBW:
            return bw;
        case gmG4:
            return g4;
        default:
            return g8;
    }
}

Picture& Renditions::of(TGrayMode mode) {
    return const_cast<Picture&>(std::as_const(*this).of(mode));
}

QImage NewRenditionImage(TGrayMode mode, int width, int height) {
    QImage image = AllocateImage(width, height, QImage::Format_Indexed8);
    if (image.isNull()) {
        throw EOutOfResources();
    }
    QList<QRgb> colors;
    for (TColor c : LevelTableOf(mode)->colors) {
        colors.append(ToQRgb(c));
    }
    image.setColorTable(colors);
    return image;
}

Renditions ConvertToRenditions(const Picture& loaded) {
    const int w = loaded.width();
    const int h = loaded.height();
    if (w <= 0 || h <= 0) {
        return {Picture::emptyBitmap(w, h), Picture::emptyBitmap(w, h), Picture::emptyBitmap(w, h)};
    }
    std::array<QImage, 3> images;
    for (int m = 0; m < 3; ++m) {
        images[m] = NewRenditionImage(kRenditionModes[m], w, h);
    }
    convertRows(loaded.pixels(), images);  // raises for icons and metafiles
    return {Picture::bitmap(std::move(images[0])), Picture::bitmap(std::move(images[1])),
            Picture::bitmap(std::move(images[2]))};
}
