// Our BMP reader alone against a copy of the file's bytes: a 6000 x 4000 picture decoded from
// memory into rows that a consumer takes a batch at a time, next to a memcpy of as many bytes
// as the file holds.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <cstring>
#include <vector>

#include "benchsize.h"
#include "photo.h"
#include "platform/pictures/bmpheader.h"
#include "platform/pictures/bmprowreader.h"

namespace {

constexpr int kBatchRows = 64;

// The photo as a BMP file: 24 bits from a 32-bit image, 8 bits from an indexed one.
QByteArray PhotoFile(QImage::Format format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    PhotoLike(BenchSize(6000, 4000)).convertToFormat(format).save(&buffer, "BMP");
    return bytes;
}

void BM_ReadBmp(benchmark::State& state, QImage::Format format) {
    const QByteArray file = PhotoFile(format);
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    const BmpHeader header = ReadBmpHeader(buffer);
    const qsizetype stride = qsizetype(header.width) * (header.bitCount > 8 ? 4 : 1);
    std::vector<uchar> rows(size_t(stride) * kBatchRows);
    for (auto _ : state) {
        BmpRowReader reader(buffer, 0, header);
        while (reader.rowsRead() < header.height) {
            reader.readRows(rows.data(), stride, kBatchRows);
            benchmark::DoNotOptimize(rows.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK_CAPTURE(BM_ReadBmp, rgb24, QImage::Format_RGB32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadBmp, indexed8, QImage::Format_Indexed8)->Unit(benchmark::kMillisecond);

// The baseline: the file's bytes copied once, between buffers already in memory.
void BM_MemcpyBmp(benchmark::State& state, QImage::Format format) {
    const QByteArray file = PhotoFile(format);
    std::vector<char> copy(size_t(file.size()), 0);
    for (auto _ : state) {
        std::memcpy(copy.data(), file.constData(), size_t(file.size()));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK_CAPTURE(BM_MemcpyBmp, rgb24, QImage::Format_RGB32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemcpyBmp, indexed8, QImage::Format_Indexed8)->Unit(benchmark::kMillisecond);

}  // namespace
