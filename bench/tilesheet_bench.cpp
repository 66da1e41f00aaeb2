// Tile sheets and transparency on a large picture: a sheet of 16 x 16 tiles against packing
// the whole picture, and against cutting each tile out and packing it on its own.
#include <benchmark/benchmark.h>

#include <QImage>

#include "benchsize.h"
#include "conversion/conversion.h"
#include "conversion/transparency.h"
#include "output/picturebin.h"
#include "output/tilesheet.h"
#include "photo.h"

namespace {

constexpr QSize kTile(16, 16);

// The gmG8 rendition of a photo-like picture cut to whole tiles, made once.
const Picture& G8Rendition() {
    static const Picture rendition = [] {
        const QSize size = BenchSize(6000, 4000);
        const QImage photo =
            PhotoLike(size).copy(0, 0, size.width() / 16 * 16, size.height() / 16 * 16);
        return ConvertToRenditions(Picture::bitmap(photo)).g8;
    }();
    return rendition;
}

void SetCounters(benchmark::State& state, const Picture& p) {
    state.SetItemsProcessed(state.iterations() * p.width() * p.height());
}

void BM_PackG8Whole(benchmark::State& state) {
    const Picture& r = G8Rendition();
    for (auto _ : state) {
        QByteArray bytes = PackPictureBin(r, gmG8, r.width(), r.height());
        benchmark::DoNotOptimize(bytes.data());
    }
    SetCounters(state, r);
}
BENCHMARK(BM_PackG8Whole)->Unit(benchmark::kMillisecond);

void BM_PackG8TileSheet(benchmark::State& state) {
    const Picture& r = G8Rendition();
    for (auto _ : state) {
        QByteArray bytes = PackTileSheet(r, gmG8, kTile);
        benchmark::DoNotOptimize(bytes.data());
    }
    SetCounters(state, r);
}
BENCHMARK(BM_PackG8TileSheet)->Unit(benchmark::kMillisecond);

// The simple way: each tile copied out of the picture and packed as a picture of its own.
void BM_PackG8TilesOneByOne(benchmark::State& state) {
    const Picture& r = G8Rendition();
    for (auto _ : state) {
        QByteArray bytes;
        for (const QRect& t : TileRects(r.width(), r.height(), kTile)) {
            bytes +=
                PackPictureBin(Picture::bitmap(r.pixels().copy(t)), gmG8, t.width(), t.height());
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    SetCounters(state, r);
}
BENCHMARK(BM_PackG8TilesOneByOne)->Unit(benchmark::kMillisecond);

// A photo-like picture with alpha rising across it, made once.
const QImage& WithAlpha() {
    static const QImage picture = [] {
        QImage image = PhotoLike(BenchSize(6000, 4000)).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                row[x] = (row[x] & 0x00FFFFFFu) | (QRgb(x * 255 / image.width()) << 24);
            }
        }
        return image;
    }();
    return picture;
}

void BM_OverBackground(benchmark::State& state) {
    const QImage& picture = WithAlpha();
    for (auto _ : state) {
        QImage over = OverBackground(picture, qRgb(255, 255, 255));
        benchmark::DoNotOptimize(over.constBits());
    }
    state.SetItemsProcessed(state.iterations() * picture.width() * picture.height());
}
BENCHMARK(BM_OverBackground)->Unit(benchmark::kMillisecond);

void BM_TransparencyMask(benchmark::State& state) {
    const QImage& picture = WithAlpha();
    for (auto _ : state) {
        QImage mask = TransparencyMask(picture);
        benchmark::DoNotOptimize(mask.constBits());
    }
    state.SetItemsProcessed(state.iterations() * picture.width() * picture.height());
}
BENCHMARK(BM_TransparencyMask)->Unit(benchmark::kMillisecond);

}  // namespace
