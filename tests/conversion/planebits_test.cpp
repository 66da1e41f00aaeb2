// The planes' bits straight from a row against their definition: each mode's level indexes
// from the converter, the ink levels - 1 - index, bit c of eight pixels' inks to one byte of
// plane c, the first pixel in the top bit and white past the row's end; with each kernel the
// processor has.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <vector>

#include "conversion/graylevels.h"
#include "conversion/renditionrows.h"

namespace {

// Plane c of the mode with `levels` levels, by the definition.
std::vector<std::uint8_t> PlaneOf(const std::vector<std::uint8_t>& indexes, int levels, int c) {
    std::vector<std::uint8_t> plane((indexes.size() + 7) / 8);
    for (std::size_t x = 0; x < indexes.size(); ++x) {
        const int ink = levels - 1 - indexes[x];
        plane[x / 8] |= std::uint8_t(((ink >> c) & 1) << (7 - x % 8));
    }
    return plane;
}

// Each direct-colour format with each kernel.
std::vector<std::pair<QImage::Format, RowKernels>> Cases() {
    std::vector<std::pair<QImage::Format, RowKernels>> cases;
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32,
                                        QImage::Format_RGB888, QImage::Format_BGR888}) {
        for (const RowKernels kernels : {RowKernels::Plain, RowKernels::Ssse3, RowKernels::Avx2}) {
            cases.emplace_back(format, kernels);
        }
    }
    return cases;
}

TEST(PlaneBits, EveryModesPlanesAsTheirLevelIndexesGiveThem) {
    QRandomGenerator random(28);
    // Widths about the eight pixels of a byte and the 32 of a vector, and a long row.
    std::vector<int> widths;
    for (int w = 1; w <= 100; ++w) {
        widths.push_back(w);
    }
    widths.push_back(6001);
    for (const auto& [format, kernels] : Cases()) {
        const RenditionRowConverter converter(format, {}, {}, kernels);
        ASSERT_TRUE(converter.packsPlaneBits());
        const int depth =
            format == QImage::Format_RGB888 || format == QImage::Format_BGR888 ? 3 : 4;
        for (const int w : widths) {
            std::vector<uchar> row(std::size_t(w) * depth);
            for (uchar& byte : row) {
                byte = uchar(random.bounded(256));
            }
            if (w == 3) {  // the ends of the scale
                std::fill(row.begin(), row.begin() + depth, 0);
                std::fill(row.end() - depth, row.end(), 255);
            }
            std::vector<std::uint8_t> indexes(3 * std::size_t(w));
            converter.convert(row.data(), w,
                              {indexes.data(), indexes.data() + w, indexes.data() + 2 * w});
            const std::size_t bytes = (w + 7) / 8;
            std::vector<std::uint8_t> bits(3 * bytes, 0xA5);  // stale bytes must be overwritten
            converter.packPlaneBits(row.data(), w,
                                    {bits.data(), bits.data() + bytes, bits.data() + 2 * bytes});
            for (int m = 0; m < 3; ++m) {
                const LevelTable& table = *kLevelTables[m];
                const std::vector<std::uint8_t> modeIndexes(indexes.begin() + m * w,
                                                            indexes.begin() + (m + 1) * w);
                for (int c = 0; c < table.planes; ++c) {
                    const int k = 3 - table.planes + c;
                    const std::vector<std::uint8_t> got(bits.begin() + k * bytes,
                                                        bits.begin() + (k + 1) * bytes);
                    ASSERT_EQ(got, PlaneOf(modeIndexes, table.levels(), c))
                        << "format " << format << ", kernels " << int(kernels) << ", width " << w
                        << ", mode " << table.name << ", plane " << c;
                }
            }
        }
    }
}

TEST(PlaneBits, OnlyDirectColourInThePlainTone) {
    EXPECT_FALSE(RenditionRowConverter(QImage::Format_Indexed8, {qRgb(0, 0, 0)}).packsPlaneBits());
    EXPECT_FALSE(RenditionRowConverter(QImage::Format_Mono, {}).packsPlaneBits());
    EXPECT_FALSE(RenditionRowConverter(QImage::Format_RGB32, {}, Tone{.gray = GrayRule::Luma})
                     .packsPlaneBits());
    EXPECT_FALSE(
        RenditionRowConverter(QImage::Format_RGB32, {}, Tone{.gamma = 2.0}).packsPlaneBits());
}

}  // namespace
