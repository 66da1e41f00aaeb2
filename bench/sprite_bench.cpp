// Dithering and fitting a 6000 x 4000 photo, against the plain conversion of the same photo
// into the one rendition.
#include <benchmark/benchmark.h>

#include <QImage>

#include "benchsize.h"
#include "conversion/dithering.h"
#include "conversion/fitting.h"
#include "photo.h"

namespace {

const QImage& BigPhoto() {
    static const QImage photo = PhotoLike(BenchSize(6000, 4000));
    return photo;
}

void BM_Dither(benchmark::State& state, Dither method, TGrayMode mode) {
    const QImage& photo = BigPhoto();
    for (auto _ : state) {
        QImage r = DitheredRendition(photo, mode, method);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * photo.width() * photo.height());
}
BENCHMARK_CAPTURE(BM_Dither, none_bw, Dither::None, gmBW)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Dither, floyd_steinberg_bw, Dither::FloydSteinberg, gmBW)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Dither, floyd_steinberg_g8, Dither::FloydSteinberg, gmG8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Dither, atkinson_g4, Dither::Atkinson, gmG4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Dither, ordered_g4, Dither::Ordered, gmG4)->Unit(benchmark::kMillisecond);

// To a calculator screen, and to a little less than the photo, where every result pixel is
// written and most source pixels straddle two.
void BM_FitInside(benchmark::State& state, QSize box) {
    const QImage& photo = BigPhoto();
    for (auto _ : state) {
        QImage fitted = FitInside(photo, box);
        benchmark::DoNotOptimize(fitted);
    }
    state.SetItemsProcessed(state.iterations() * photo.width() * photo.height());
}
BENCHMARK_CAPTURE(BM_FitInside, screen_128x64, QSize(128, 64))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FitInside, near_5999x3999, QSize(5999, 3999))->Unit(benchmark::kMillisecond);

}  // namespace
