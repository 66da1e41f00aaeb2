// The conversion pass against the simple per-pixel definition and against a plain copy of
// as many bytes as the pass reads and writes.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstring>
#include <vector>

#include "benchsize.h"
#include "conversion/conversion.h"
#include "conversion/renditionrows.h"
#include "photo.h"

namespace {

QImage Photo(QImage::Format format) {
    return PhotoLike(BenchSize(4000, 3000)).convertToFormat(format);
}

void BM_Convert(benchmark::State& state, QImage::Format format) {
    const Picture picture = Picture::bitmap(Photo(format));
    for (auto _ : state) {
        Renditions r = ConvertToRenditions(picture);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * picture.width() * picture.height());
}
BENCHMARK_CAPTURE(BM_Convert, rgb32, QImage::Format_RGB32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert, indexed8, QImage::Format_Indexed8)->Unit(benchmark::kMillisecond);

// The simple definition: QImage::pixel and setPixel into three 32-bit images.
void BM_ConvertNaive(benchmark::State& state) {
    const QImage source = Photo(QImage::Format_RGB32);
    for (auto _ : state) {
        QImage out[3];
        for (int m = 0; m < 3; ++m) {
            out[m] = QImage(source.size(), QImage::Format_RGB32);
        }
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                const int b = Brightness(ToTColor(source.pixel(x, y)));
                for (int m = 0; m < 3; ++m) {
                    const TGrayMode mode = kRenditionModes[m];
                    out[m].setPixel(x, y, ToQRgb(Quantize(mode, b & LevelTableOf(mode)->bandMask)));
                }
            }
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ConvertNaive)->Unit(benchmark::kMillisecond);

// The streamed path's pass from a row straight to the three planes' bits, row after row of
// the photo: 32-bit and 24-bit rows as a BMP file stores them, with each kernel.
void BM_PackPlaneBits(benchmark::State& state, QImage::Format format, RowKernels kernels) {
    const QImage photo = Photo(format);
    const RenditionRowConverter converter(format, {}, {}, kernels);
    const int bytes = (photo.width() + 7) / 8;
    std::vector<std::uint8_t> bits(3 * std::size_t(bytes));
    for (auto _ : state) {
        for (int y = 0; y < photo.height(); ++y) {
            converter.packPlaneBits(photo.constScanLine(y), photo.width(),
                                    {bits.data(), bits.data() + bytes, bits.data() + 2 * bytes});
        }
        benchmark::DoNotOptimize(bits.data());
    }
    state.SetItemsProcessed(state.iterations() * photo.width() * photo.height());
}
BENCHMARK_CAPTURE(BM_PackPlaneBits, rgb24, QImage::Format_BGR888, RowKernels::Avx2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PackPlaneBits, rgb32, QImage::Format_RGB32, RowKernels::Avx2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PackPlaneBits, rgb24_ssse3, QImage::Format_BGR888, RowKernels::Ssse3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PackPlaneBits, rgb32_ssse3, QImage::Format_RGB32, RowKernels::Ssse3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PackPlaneBits, rgb24_plain, QImage::Format_BGR888, RowKernels::Plain)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PackPlaneBits, rgb32_plain, QImage::Format_RGB32, RowKernels::Plain)
    ->Unit(benchmark::kMillisecond);

// A copy of as many bytes as the 32-bit pass reads (4 a pixel) and writes (3 a pixel),
// between buffers that are already in memory.
void BM_MemcpyConvert(benchmark::State& state) {
    const QSize size = BenchSize(4000, 3000);
    const size_t pixels = size_t(size.width()) * size.height();
    std::vector<char> in(pixels * 4, 1);
    std::vector<char> out(pixels * 7, 0);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), pixels * 4);
        std::memcpy(out.data() + pixels * 4, in.data(), pixels * 3);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyConvert)->Unit(benchmark::kMillisecond);

}  // namespace
