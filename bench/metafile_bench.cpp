// What drawing a metafile in a child process costs: the same metafiles drawn in process (as
// before the helper) and through the helper, which adds a process start. Wall-clock time, as
// the child's work is not this process's.
#include <benchmark/benchmark.h>

#include <QFile>

#include "metafile/metafilerenderer.h"
#include "platform/limits/memorylimit.h"
#include "platform/pictures/metafileprocess.h"

namespace {

QByteArray Seed(const char* name) {
    QFile file(QStringLiteral(PENUMBRIX_FUZZ_CORPUS "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("no %s in the fuzz corpus", name);
    }
    return file.readAll();
}

void BM_MetafileInProcess(benchmark::State& state, const char* name) {
    const QByteArray seed = Seed(name);
    for (auto _ : state) {
        QByteArray data = seed;  // the EMF renderer edits its input
        benchmark::DoNotOptimize(RenderMetafile(data, PictureMemoryLimit()));
    }
}
BENCHMARK_CAPTURE(BM_MetafileInProcess, wmf, "shapes.wmf")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MetafileInProcess, emf, "shapes.emf")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MetafileInChild(benchmark::State& state, const char* name) {
    const QByteArray seed = Seed(name);
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderMetafileInChild(seed, PictureMemoryLimit()));
    }
}
BENCHMARK_CAPTURE(BM_MetafileInChild, wmf, "shapes.wmf")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MetafileInChild, emf, "shapes.emf")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
