// Picture sizes for the benchmarks: the real ones, or tiny ones when PENUMBRIX_BENCH_TINY
// is set (the test suite's smoke run).
#pragma once

#include <QSize>
#include <cstdlib>

inline QSize BenchSize(int width, int height) {
    if (std::getenv("PENUMBRIX_BENCH_TINY") != nullptr) {
        return {40, 30};
    }
    return {width, height};
}
