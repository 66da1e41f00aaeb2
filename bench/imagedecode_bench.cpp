// What decoding a picture in the confined helper costs beside decoding it in process: a
// sprite, where the round trip counts, and a large photo, where handing the pixels over does.
// Wall-clock time, as the helper's work is not this process's.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImageWriter>

#include "benchsize.h"
#include "photo.h"
#include "platform/limits/memorylimit.h"
#include "platform/pictures/imagedecoder.h"
#include "platform/pictures/imageprocess.h"

namespace {

QByteArray Png(QSize size) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(PhotoLike(size));
    return bytes;
}

template <typename Decode>
void Run(benchmark::State& state, QSize size, Decode decode) {
    const QByteArray png = Png(size);
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(png);
        buffer.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(decode(buffer));
    }
}

void BM_PngInProcess(benchmark::State& state, int width, int height) {
    Run(state, BenchSize(width, height),
        [](QBuffer& buffer) { return DecodeImage(buffer, "png", PictureMemoryLimit()); });
}
BENCHMARK_CAPTURE(BM_PngInProcess, sprite, 16, 16)->UseRealTime();
BENCHMARK_CAPTURE(BM_PngInProcess, photo, 4000, 3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngInHelper(benchmark::State& state, int width, int height) {
    Run(state, BenchSize(width, height), [](QBuffer& buffer) {
        return ImageDecoders().decode(buffer, "png", PictureMemoryLimit());
    });
}
BENCHMARK_CAPTURE(BM_PngInHelper, sprite, 16, 16)->UseRealTime();
BENCHMARK_CAPTURE(BM_PngInHelper, photo, 4000, 3000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
