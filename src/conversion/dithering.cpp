#include "conversion/dithering.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "conversion/conversion.h"
#include "conversion/picturerows.h"

namespace {

constexpr int kScale = 16;  // values and errors in sixteenths of a gray step
constexpr int kTop = 255 * kScale;

// The 8 x 8 Bayer matrix by row, then column.
constexpr std::uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

// The gray of each level colour, by level index.
std::array<int, 8> LevelValues(const LevelTable& table) {
    std::array<int, 8> value{};
    for (int i = 0; i < table.levels(); ++i) {
        value[i] = static_cast<int>(table.colors[i] & 0xFF);
    }
    return value;
}

// A mode's nearest level for every value from 0 to kTop; a value beyond either end has the
// end's level as its nearest.
struct NearestLevels {
    // The level index in the low byte, its value in sixteenths above: one load for both.
    std::array<std::uint32_t, kTop + 1> entry{};

    explicit NearestLevels(const LevelTable& table) {
        const int levels = table.levels();
        const std::array<int, 8> value = LevelValues(table);
        int i = 0;
        for (int v = 0; v <= kTop; ++v) {
            // Halfway between two levels, 8 x (sum of their values), goes to the lighter one.
            while (i + 1 < levels && v >= (kScale / 2) * (value[i] + value[i + 1])) {
                ++i;
            }
            entry[v] = std::uint32_t(i) | std::uint32_t(kScale * value[i]) << 8;
        }
    }

    std::uint32_t nearest(int v) const { return entry[std::clamp(v, 0, kTop)]; }
    static std::uint8_t level(std::uint32_t entry) { return std::uint8_t(entry & 0xFF); }
    static int scaledValue(std::uint32_t entry) { return int(entry >> 8); }
};

// Rows of errors with room for the shares that fall off either side: pixel x at [x], from
// [-1] to [width + 1].
class ErrorRows {
public:
    ErrorRows(int count, int width) : stride_(size_t(width) + 3), errors_(count * stride_, 0) {
        for (int r = 0; r < count; ++r) {
            rows_.push_back(errors_.data() + r * stride_ + 1);
        }
    }
    int* row(int r) const { return rows_[r]; }
    // The first row is done: the others move up one, and the last starts empty.
    void advance() {
        std::rotate(rows_.begin(), rows_.begin() + 1, rows_.end());
        std::fill_n(rows_.back() - 1, stride_, 0);
    }

private:
    size_t stride_;
    std::vector<int> errors_;
    std::vector<int*> rows_;
};

// The shares below are summed in registers and each error below written once: `below`
// starts the row empty.
void FloydSteinbergRow(const std::uint8_t* brightness, int width, const NearestLevels& levels,
                       const int* __restrict here, int* __restrict below, std::uint8_t* out) {
    int carried = here[0];
    int belowBefore = 0;  // to below[x - 1] from pixels x - 2 and x - 1
    int belowAfter = 0;   // to below[x] from pixel x - 1
    for (int x = 0; x < width; ++x) {
        const int v = kScale * brightness[x] + carried;
        const std::uint32_t nearest = levels.nearest(v);
        out[x] = NearestLevels::level(nearest);
        const int e = v - NearestLevels::scaledValue(nearest);
        const int right = (7 * e + 8) >> 4;
        const int belowLeft = (3 * e + 8) >> 4;
        const int belowHere = (5 * e + 8) >> 4;
        below[x - 1] = belowBefore + belowLeft;
        belowBefore = belowAfter + belowHere;
        belowAfter = e - right - belowLeft - belowHere;
        carried = here[x + 1] + right;
    }
    below[width - 1] = belowBefore;
}

void AtkinsonRow(const std::uint8_t* brightness, int width, const NearestLevels& levels,
                 int* __restrict here, int* __restrict below, int* __restrict twoBelow,
                 std::uint8_t* out) {
    for (int x = 0; x < width; ++x) {
        const int v = kScale * brightness[x] + here[x];
        const std::uint32_t nearest = levels.nearest(v);
        out[x] = NearestLevels::level(nearest);
        const int share = (v - NearestLevels::scaledValue(nearest) + 4) >> 3;
        here[x + 1] += share;
        here[x + 2] += share;
        below[x - 1] += share;
        below[x] += share;
        below[x + 1] += share;
        twoBelow[x] += share;
    }
}

void ErrorDiffusion(const PictureRows& rows, Dither method, const LevelTable& table, QImage& out) {
    const int w = out.width();
    const NearestLevels levels(table);
    std::vector<std::uint8_t> brightness(w);
    ErrorRows errors(method == Dither::Atkinson ? 3 : 2, w);
    for (int y = 0; y < out.height(); ++y) {
        rows.brightness(y, brightness.data());
        if (method == Dither::Atkinson) {
            AtkinsonRow(brightness.data(), w, levels, errors.row(0), errors.row(1), errors.row(2),
                        out.scanLine(y));
        } else {
            FloydSteinbergRow(brightness.data(), w, levels, errors.row(0), errors.row(1),
                              out.scanLine(y));
        }
        errors.advance();
    }
}

void Ordered(const PictureRows& rows, const LevelTable& table, QImage& out) {
    const int w = out.width();
    const std::array<int, 8> value = LevelValues(table);
    // The level by threshold and brightness.
    std::vector<std::array<std::uint8_t, 256>> levelOf(64);
    for (int b = 0; b < 256; ++b) {
        int lo = 0;
        while (lo + 1 < table.levels() && value[lo + 1] <= b) {
            ++lo;
        }
        for (int t = 0; t < 64; ++t) {
            const bool up = lo + 1 < table.levels() &&
                            128 * (b - value[lo]) > (2 * t + 1) * (value[lo + 1] - value[lo]);
            levelOf[t][b] = static_cast<std::uint8_t>(up ? lo + 1 : lo);
        }
    }
    std::vector<std::uint8_t> brightness(w);
    for (int y = 0; y < out.height(); ++y) {
        rows.brightness(y, brightness.data());
        const std::uint8_t* thresholds = kBayer[y & 7];
        std::uint8_t* line = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            line[x] = levelOf[thresholds[x & 7]][brightness[x]];
        }
    }
}

void Plain(const PictureRows& rows, TGrayMode mode, QImage& out) {
    const int w = out.width();
    const auto m =
        std::find(kRenditionModes.begin(), kRenditionModes.end(), mode) - kRenditionModes.begin();
    std::vector<std::uint8_t> scratch(3 * size_t(w));  // the other modes' rows
    std::array<std::uint8_t*, 3> lines{scratch.data(), scratch.data() + w,
                                       scratch.data() + 2 * size_t(w)};
    for (int y = 0; y < out.height(); ++y) {
        lines[m] = out.scanLine(y);
        rows.convert(y, lines);
    }
}

}  // namespace

QImage DitheredRendition(const QImage& picture, TGrayMode mode, Dither method, const Tone& tone) {
    if (picture.width() <= 0 || picture.height() <= 0) {
        return {};
    }
    QImage out = NewRenditionImage(mode, picture.width(), picture.height());
    const PictureRows rows(picture, tone);
    const LevelTable& table = *LevelTableOf(mode);
    switch (method) {
        case Dither::None:
            Plain(rows, mode, out);
            break;
        case Dither::FloydSteinberg:
        case Dither::Atkinson:
            ErrorDiffusion(rows, method, table, out);
            break;
        case Dither::Ordered:
            Ordered(rows, table, out);
            break;
    }
    return out;
}
