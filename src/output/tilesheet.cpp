#include "output/tilesheet.h"

#include <array>
#include <cstdint>
#include <new>

#include "output/picturebin.h"
#include "output/planepacker.h"
#include "platform/errors/exceptions.h"

namespace {

// Raises unless a width x height picture cuts into whole tiles of the size.
void CheckTileSize(int width, int height, QSize tile) {
    if (tile.width() <= 0 || tile.height() <= 0) {
        throw Exception(MessageText(Message::TileSizeNotPositive, tile.width(), tile.height()));
    }
    if (width % tile.width() != 0 || height % tile.height() != 0) {
        throw Exception(
            MessageText(Message::SizeNotTileMultiple, width, height, tile.width(), tile.height()));
    }
}

}  // namespace

std::vector<QRect> TileRects(int width, int height, QSize tile) {
    CheckTileSize(width, height, tile);
    std::vector<QRect> tiles;
    tiles.reserve(std::size_t(width / tile.width()) * std::size_t(height / tile.height()));
    for (int y = 0; y < height; y += tile.height()) {
        for (int x = 0; x < width; x += tile.width()) {
            tiles.emplace_back(QPoint(x, y), tile);
        }
    }
    return tiles;
}

qint64 TileCount(int width, int height, QSize tile) {
    CheckTileSize(width, height, tile);
    return qint64(width / tile.width()) * (height / tile.height());
}

QByteArray PackTileSheet(const Picture& rendition, TGrayMode mode, QSize tile) {
    // The tiles are walked in place of listed: a list of small tiles would outgrow the bytes.
    const qint64 count = TileCount(rendition.width(), rendition.height(), tile);
    const qint64 tileSize = PictureBinSize(mode, tile.width(), tile.height());
    if (count == 0 || tileSize == 0) {
        return {};
    }
    const LevelTable& levels = *LevelTableOf(mode);
    // One packer moved from tile to tile: no tile is copied out of the picture.
    PlanePacker packer(rendition.pixels(), levels, tile.width(), tile.height());
    QByteArray bytes;
    try {
        bytes = QByteArray(count * tileSize, Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    }
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    const qint64 planeBytes = qint64(tile.height()) * packer.bytesPerRow();
    std::array<std::uint8_t*, 3> out{};
    for (int ty = 0; ty < rendition.height(); ty += tile.height()) {
        for (int tx = 0; tx < rendition.width(); tx += tile.width()) {
            packer.moveTo(QPoint(tx, ty));
            for (int y = 0; y < tile.height(); ++y) {
                for (int k = 0; k < levels.planes; ++k) {
                    out[k] = data + k * planeBytes + qint64(y) * packer.bytesPerRow();
                }
                packer.packRow(y, {0, levels.planes, out.data()});
            }
            data += tileSize;
        }
    }
    return bytes;
}
