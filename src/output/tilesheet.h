// Tile sheets: a rendition cut into equal tiles, each packed as a picture BIN file of its
// own, the files one after another, as sprite routines index them.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <vector>

#include "conversion/graylevels.h"
#include "platform/pictures/picture.h"

// The tiles of a width x height picture, left to right, then top to bottom.
// Raises Exception when the tile size is not positive or the picture's size is not a
// multiple of it.
std::vector<QRect> TileRects(int width, int height, QSize tile);

// How many tiles TileRects gives, without listing them (a list of many small tiles takes more
// memory than the picture). Raises as TileRects does.
qint64 TileCount(int width, int height, QSize tile);

// The tiles of `rendition` (TileRects of its size) packed one after another, each exactly
// as PackPictureBin packs that tile cut out on its own: all its planes, rows of
// (tile width + 7) / 8 bytes. Raises as TileRects does, and EOutOfResources when the bytes
// cannot be had.
QByteArray PackTileSheet(const Picture& rendition, TGrayMode mode, QSize tile);
