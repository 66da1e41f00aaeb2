// What the converter's sprite options do to one loaded picture: fit it to a size, take its
// transparency mask, put it over a background, convert it (dithered or not), invert the
// renditions, and pack them whole or as a sheet of tiles, in the rows' layout asked for. The
// converter and the window share it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <functional>
#include <optional>
#include <vector>

#include "conversion/conversion.h"
#include "conversion/dithering.h"
#include "conversion/fitting.h"
#include "output/dataformats.h"
#include "output/spritelayout.h"

struct SpriteWork {
    std::optional<QRgb> background;  // composited under the picture first
    bool mask = false;               // a one-plane transparency mask beside the renditions
    Dither dither = Dither::None;
    bool invert = false;
    QRect crop;  // not valid: the whole picture; taken first
    QSize fit;   // not valid: the picture's own size
    QSize fill;  // scaled to cover, the overflow cut off
    QSize pad;   // fitted inside, then on a box of the background colour (white without)
    Gravity gravity = Gravity::Center;  // where --fill cuts and --pad places
    QSize tiles;                        // not valid: one picture a file
    Tone tone;  // the brightness, its curve and its levels; dithering takes the levels nearest

    // Whether a picture of this size is written as a sheet of tiles; one without pixels is not.
    bool sheet(int width, int height) const { return tiles.isValid() && width > 0 && height > 0; }

    // False when none is asked for: the conversion is the plain one, byte for byte.
    bool any() const { return reshapes() || !tone.plain(); }
    // Whether anything besides the tone is asked for: the tone alone still converts a BMP file
    // row by row as it is read.
    bool reshapes() const {
        return background || mask || dither != Dither::None || invert || fit.isValid() ||
               tiles.isValid() || crop.isValid() || fill.isValid() || pad.isValid();
    }
};

// A picture made ready for the modes asked for.
struct Sprite {
    int width = 0;  // after fitting
    int height = 0;
    Renditions renditions;  // the modes asked for; the others are null
    Picture mask;           // a bw rendition when asked for
};

// Raises what the conversion raises (EInvalidOperation for an icon or metafile), and the
// tile sheet's complaint when the fitted size is not a multiple of the tile size. `stopped`,
// asked between the steps, ends the work early with EAbort once it says true.
Sprite MakeSprite(Picture loaded, const SpriteWork& work, const std::vector<TGrayMode>& modes,
                  const std::function<bool()>& stopped = {});

// The size a picture of `size` has after the work: cropped, then fitted, filled or padded, or
// as it is; a picture without pixels keeps its size. Raises Exception when the crop does not
// lie inside the picture.
QSize SpriteSize(QSize size, const SpriteWork& work);

// The picture BIN bytes of a rendition (or mask) of a sprite: the whole picture, or its tiles
// one after another.
QByteArray SpriteBin(const Picture& rendition, TGrayMode mode, int width, int height,
                     const SpriteWork& work);

// The figures of one picture of an output: the whole picture, or one tile of a sheet.
PictureFigures FiguresOf(TGrayMode mode, int width, int height, const SpriteWork& work);

// What one output of a sprite holds: the picture BIN bytes of a rendition (or, with `mask`, of
// the mask), whole or as tiles, in the arrangement asked for, with their figures. `maskBin`
// is the mask's BIN bytes, which RowOrder::Masked puts beside each row.
struct SpriteBytes {
    PictureFigures figures;
    QByteArray bytes;
};
SpriteBytes ArrangedSprite(const Picture& rendition, TGrayMode mode, bool mask, int width,
                           int height, const SpriteWork& work, const Arrangement& arrangement,
                           QByteArrayView maskBin);
