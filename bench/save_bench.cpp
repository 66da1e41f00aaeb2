// The picture BIN writer against the simple writer that reads every pixel and writes every
// byte on its own, and its packing against a plain copy of the rendition's bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <vector>

#include "benchsize.h"
#include "conversion/conversion.h"
#include "output/picturebin.h"
#include "photo.h"

namespace {

// The gmG8 rendition of a photo-like picture, made once.
const Picture& G8Rendition() {
    static const Picture rendition =
        ConvertToRenditions(Picture::bitmap(PhotoLike(BenchSize(6000, 4000)))).g8;
    return rendition;
}

void SetCounters(benchmark::State& state, const Picture& p) {
    state.SetItemsProcessed(state.iterations() * p.width() * p.height());
    state.SetBytesProcessed(state.iterations() * PictureBinSize(gmG8, p.width(), p.height()));
}

void BM_SaveG8(benchmark::State& state) {
    const Picture& r = G8Rendition();
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.bin");
    for (auto _ : state) {
        WritePictureBin(path, r, gmG8, r.width(), r.height(), {});
    }
    SetCounters(state, r);
}
BENCHMARK(BM_SaveG8)->Unit(benchmark::kMillisecond);

// The simple writer: each pixel read through the picture's pixel access, matched against the
// levels, and one write() call a byte.
void BM_SaveG8PerByte(benchmark::State& state) {
    const Picture& r = G8Rendition();
    const LevelTable& levels = kLevelsG8;
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("picture.bin"));
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        for (int k = 0; k < levels.planes; ++k) {
            for (int y = 0; y < r.height(); ++y) {
                for (int x = 0; x < r.width();) {
                    unsigned char byte = 0;
                    for (unsigned mask = 0x80; mask != 0; mask >>= 1, ++x) {
                        if (x < r.width()) {
                            const int index = levels.indexOf(r.pixel(x, y));
                            const int ink = index < 0 ? 0 : levels.levels() - 1 - index;
                            if (ink & (1 << k)) {
                                byte |= mask;
                            }
                        }
                    }
                    if (::write(fd, &byte, 1) != 1) {
                        state.SkipWithError("write failed");
                    }
                }
            }
        }
        ::close(fd);
    }
    SetCounters(state, r);
}
BENCHMARK(BM_SaveG8PerByte)->Unit(benchmark::kMillisecond);

void BM_PackG8(benchmark::State& state) {
    const Picture& r = G8Rendition();
    for (auto _ : state) {
        QByteArray bytes = PackPictureBin(r, gmG8, r.width(), r.height());
        benchmark::DoNotOptimize(bytes.data());
    }
    SetCounters(state, r);
}
BENCHMARK(BM_PackG8)->Unit(benchmark::kMillisecond);

// A copy of the rendition's bytes into a buffer that is already in memory.
void BM_MemcpyRendition(benchmark::State& state) {
    const Picture& r = G8Rendition();
    const QImage& image = r.image();
    std::vector<uchar> copy(image.sizeInBytes(), 1);
    for (auto _ : state) {
        std::memcpy(copy.data(), image.constBits(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state, r);
}
BENCHMARK(BM_MemcpyRendition)->Unit(benchmark::kMillisecond);

}  // namespace
