#include "output/tilesheet.h"

#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "expectraises.h"
#include "output/picturebin.h"
#include "pictures.h"
#include "platform/errors/exceptions.h"
#include "testpictures.h"

namespace {

// The simple definition: each tile cut out and packed as a picture of its own.
QByteArray TilesOneByOne(const QImage& image, TGrayMode mode, QSize tile) {
    QByteArray out;
    for (const QRect& r : TileRects(image.width(), image.height(), tile)) {
        out += PackPictureBin(Picture::bitmap(image.copy(r)), mode, r.width(), r.height());
    }
    return out;
}

TEST(TileRects, RunLeftToRightThenTopToBottom) {
    const std::vector<QRect> expected{{0, 0, 12, 10},  {12, 0, 12, 10},  {24, 0, 12, 10},
                                      {0, 10, 12, 10}, {12, 10, 12, 10}, {24, 10, 12, 10}};
    EXPECT_EQ(TileRects(36, 20, QSize(12, 10)), expected);
    EXPECT_EQ(TileRects(12, 10, QSize(12, 10)), std::vector<QRect>{QRect(0, 0, 12, 10)});
    EXPECT_TRUE(TileRects(0, 0, QSize(16, 16)).empty());
    EXPECT_EQ(TileCount(36, 20, QSize(12, 10)), 6);
    EXPECT_EQ(TileCount(0, 0, QSize(16, 16)), 0);
}

TEST(TileRects, RefuseSizesThatDoNotCutIntoWholeTiles) {
    struct Refusal {
        int width, height;
        QSize tile;
        const char* message;
    };
    const Refusal refusals[] = {
        {100,
         40,
         {16, 16},
         "The picture's size 100 x 40 is not a multiple of the tile size 16 x 16"},
        {32, 40, {16, 16}, "The picture's size 32 x 40 is not a multiple of the tile size 16 x 16"},
        {8, 8, {16, 8}, "The picture's size 8 x 8 is not a multiple of the tile size 16 x 8"},
        {16, 16, {0, 16}, "The tile size 0 x 16 is not positive"},
        {16, 16, {8, -8}, "The tile size 8 x -8 is not positive"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        ExpectRaises<Exception>([&] { TileRects(r.width, r.height, r.tile); },
                                QString::fromLatin1(r.message));
        ExpectRaises<Exception>([&] { TileCount(r.width, r.height, r.tile); },
                                QString::fromLatin1(r.message));
        const Picture picture =
            Picture::bitmap(Noise(NewRenditionImage(gmBW, r.width, r.height), 1));
        ExpectRaises<Exception>([&] { PackTileSheet(picture, gmBW, r.tile); },
                                QString::fromLatin1(r.message));
    }
}

TEST(PackTileSheet, KnownBytes) {
    // 16 x 4 in 8 x 2 tiles: the rows of the top left tile, then of the top right one, then
    // the bottom row of tiles; the whole picture would pack 01 02 03 04 05 06 07 08.
    QImage bw = NewRenditionImage(gmBW, 16, 4);
    const int rows[4][2] = {{0x01, 0x02}, {0x03, 0x04}, {0x05, 0x06}, {0x07, 0x08}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool ink = (rows[y][x / 8] >> (7 - x % 8)) & 1;
            bw.setPixel(x, y, ink ? 0 : 1);
        }
    }
    EXPECT_EQ(PackTileSheet(Picture::bitmap(bw), gmBW, QSize(8, 2)).toHex(' '),
              Bytes({0x01, 0x03, 0x02, 0x04, 0x05, 0x07, 0x06, 0x08}).toHex(' '));

    // The 10 x 2 g4 example beside a white tile: each tile has its own fill bits.
    QImage g4 = NewRenditionImage(gmG4, 20, 2);
    g4.fill(3);
    const QImage example = G4Example().pixels();
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 10; ++x) {
            g4.setPixel(x, y, example.pixelIndex(x, y));
        }
    }
    EXPECT_EQ(PackTileSheet(Picture::bitmap(g4), gmG4, QSize(10, 2)).toHex(' '),
              (ExampleBytes() + QByteArray(8, '\0')).toHex(' '));
}

TEST(PackTileSheet, EqualsTheTilesPackedOneByOne) {
    // 12 x 10 tiles: four fill bits in the last byte of each tile row, and tiles that begin
    // in the middle of a byte of the picture's row.
    const QSize tile(12, 10);
    for (const TGrayMode mode : kRenditionModes) {
        SCOPED_TRACE(mode);
        // Random level indexes: every plane full of ones and zeros.
        const QImage image = Noise(NewRenditionImage(mode, 36, 30), 2);
        const QByteArray sheet = PackTileSheet(Picture::bitmap(image), mode, tile);
        EXPECT_EQ(sheet.size(), 9 * PictureBinSize(mode, 12, 10));
        EXPECT_EQ(sheet, TilesOneByOne(image, mode, tile));
    }
    // Tiles as wide as the picture, one on top of the other.
    const QImage column = Noise(NewRenditionImage(gmG8, 13, 12), 3);
    EXPECT_EQ(PackTileSheet(Picture::bitmap(column), gmG8, QSize(13, 3)),
              TilesOneByOne(column, gmG8, QSize(13, 3)));
}

TEST(PackTileSheet, ReadsEveryLayoutOfARendition) {
    // Each layout has a way of its own to find a tile's pixels in a row.
    const QSize tile(12, 5);
    for (const TGrayMode mode : kRenditionModes) {
        const QImage rendition = Noise(NewRenditionImage(mode, 36, 10), 4);
        std::vector<QImage::Format> formats{QImage::Format_RGB32, QImage::Format_RGB888,
                                            QImage::Format_RGBA16FPx4, QImage::Format_RGBA32FPx4,
                                            QImage::Format_Grayscale8};
        if (mode == gmBW) {
            formats.insert(formats.end(), {QImage::Format_Mono, QImage::Format_MonoLSB});
        }
        for (const QImage::Format format : formats) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " format " << format);
            const QImage image = rendition.convertToFormat(format);
            const QByteArray sheet = PackTileSheet(Picture::bitmap(image), mode, tile);
            EXPECT_EQ(sheet, TilesOneByOne(image, mode, tile));
            // Lossless layouts hold the very levels of the rendition.
            EXPECT_EQ(sheet, PackTileSheet(Picture::bitmap(rendition), mode, tile));
        }
    }
}

TEST(PackTileSheet, EmptyPictureGivesNoBytes) {
    EXPECT_TRUE(PackTileSheet(Picture::emptyBitmap(0, 0), gmG4, QSize(8, 8)).isEmpty());
    EXPECT_TRUE(PackTileSheet(Picture(), gmG4, QSize(8, 8)).isEmpty());
}

}  // namespace
