#include "conversion/inversion.h"

#include <gtest/gtest.h>

#include <QImage>

#include "conversion/conversion.h"

namespace {

TEST(InvertLevels, EveryLevelTakesItsMirror) {
    for (TGrayMode mode : kRenditionModes) {
        const LevelTable& table = *LevelTableOf(mode);
        const int levels = table.levels();
        // Two rows, so that a fault in the row stride shows.
        QImage r = NewRenditionImage(mode, levels, 2);
        for (int i = 0; i < levels; ++i) {
            r.setPixel(i, 0, i);
            r.setPixel(i, 1, levels - 1 - i);
        }
        const QImage before = r.copy();
        InvertLevels(r);
        for (int i = 0; i < levels; ++i) {
            EXPECT_EQ(r.pixelIndex(i, 0), levels - 1 - i) << "mode " << mode;
            EXPECT_EQ(r.pixelIndex(i, 1), i) << "mode " << mode;
            // Black and white swap, and each gray takes its mirror's colour.
            EXPECT_EQ(ToTColor(r.pixel(i, 0)), table.colors[levels - 1 - i]);
        }
        EXPECT_EQ(r.colorTable(), before.colorTable());
        InvertLevels(r);
        EXPECT_EQ(r, before) << "twice is no change, mode " << mode;
    }
}

TEST(InvertLevels, IndexPastTheTableStays) {
    QImage r = NewRenditionImage(gmG4, 3, 1);
    uchar* line = r.scanLine(0);  // QImage refuses to set an index past the table
    line[0] = 0;
    line[1] = 4;
    line[2] = 255;
    InvertLevels(r);
    EXPECT_EQ(r.pixelIndex(0, 0), 3);
    EXPECT_EQ(r.pixelIndex(1, 0), 4);
    EXPECT_EQ(r.pixelIndex(2, 0), 255);
}

TEST(InvertLevels, SharedCopyKeepsItsPixels) {
    QImage r = NewRenditionImage(gmBW, 2, 1);
    r.setPixel(0, 0, 0);
    r.setPixel(1, 0, 1);
    const QImage shared = r;
    InvertLevels(r);
    EXPECT_EQ(shared.pixelIndex(0, 0), 0);
    EXPECT_EQ(r.pixelIndex(0, 0), 1);
    QImage none;
    InvertLevels(none);
    EXPECT_TRUE(none.isNull());
}

}  // namespace
