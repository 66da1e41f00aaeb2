#include "output/spritework.h"

#include <algorithm>
#include <utility>

#include "conversion/fitting.h"
#include "conversion/inversion.h"
#include "conversion/transparency.h"
#include "output/picturebin.h"
#include "output/tilesheet.h"
#include "platform/errors/exceptions.h"

namespace {

// Inverts the renditions and clears their masked pixels, last, so that a transparent pixel
// has ink 0 also when inverted.
void FinishRenditions(Sprite& sprite, const SpriteWork& work, const std::vector<TGrayMode>& modes) {
    if (!work.invert && !work.mask) {
        return;
    }
    for (TGrayMode mode : modes) {
        QImage image = sprite.renditions.of(mode).image();
        sprite.renditions.of(mode) = Picture();  // the only holder: changed without a copy
        if (work.invert) {
            InvertLevels(image);
        }
        if (work.mask) {
            ClearMasked(image, sprite.mask.image());
        }
        sprite.renditions.of(mode) = Picture::bitmap(std::move(image));
    }
}

// Cropped, then fitted, filled or padded.
QImage Framed(QImage picture, const SpriteWork& work) {
    if (work.crop.isValid()) {
        picture = picture.copy(work.crop);
        if (picture.isNull()) {
            throw EOutOfResources();
        }
    }
    if (work.fill.isValid()) {
        return FillBox(picture, work.fill, work.gravity);
    }
    if (work.pad.isValid()) {
        return PadBox(picture, work.pad, work.gravity,
                      work.background.value_or(qRgb(255, 255, 255)));
    }
    return work.fit.isValid() ? FitInside(picture, work.fit) : picture;
}

}  // namespace

QSize SpriteSize(QSize size, const SpriteWork& work) {
    if (size.width() <= 0 || size.height() <= 0) {
        return size;  // no pixels to crop, scale or pad: written as it is
    }
    if (work.crop.isValid()) {
        if (!QRect(QPoint(0, 0), size).contains(work.crop)) {
            throw Exception(QStringLiteral("The crop %1,%2,%3x%4 does not lie inside the picture's "
                                           "%5 x %6")
                                .arg(work.crop.x())
                                .arg(work.crop.y())
                                .arg(work.crop.width())
                                .arg(work.crop.height())
                                .arg(size.width())
                                .arg(size.height()));
        }
        size = work.crop.size();
    }
    if (work.fill.isValid()) {
        return work.fill;
    }
    if (work.pad.isValid()) {
        return work.pad;
    }
    return work.fit.isValid() ? FittedSize(size, work.fit) : size;
}

Sprite MakeSprite(Picture loaded, const SpriteWork& work, const std::vector<TGrayMode>& modes,
                  const std::function<bool()>& stopped) {
    const auto step = [&] {
        if (stopped && stopped()) {
            throw EAbort(QString());  // nothing to tell: a newer request took its place
        }
    };
    Sprite sprite;
    if (loaded.width() <= 0 || loaded.height() <= 0) {
        sprite.width = loaded.width();
        sprite.height = loaded.height();
        sprite.renditions = ConvertToRenditions(loaded);
        sprite.mask = Picture::emptyBitmap(sprite.width, sprite.height);
        return sprite;
    }
    [[maybe_unused]] const QSize size =
        SpriteSize(QSize(loaded.width(), loaded.height()), work);  // refuses a crop first
    QImage picture = loaded.pixels();                              // raises for icons and metafiles
    loaded = Picture();
    picture = Framed(std::move(picture), work);
    Q_ASSERT(picture.size() == size);
    step();
    sprite.width = picture.width();
    sprite.height = picture.height();
    if (work.tiles.isValid()) {
        TileCount(sprite.width, sprite.height, work.tiles);  // refuses a size before the work
    }
    if (work.mask) {
        sprite.mask = Picture::bitmap(TransparencyMask(picture));
    }
    if (work.background) {
        picture = OverBackground(picture, *work.background);
    }
    step();
    const auto asked = [&](TGrayMode mode) {
        return std::find(modes.begin(), modes.end(), mode) != modes.end();
    };
    if (work.dither == Dither::None) {
        sprite.renditions = ConvertToRenditions(Picture::bitmap(std::move(picture)), work.tone);
        for (TGrayMode mode : kRenditionModes) {
            if (!asked(mode)) {
                sprite.renditions.of(mode) = Picture();
            }
        }
    } else {
        for (TGrayMode mode : modes) {
            step();
            sprite.renditions.of(mode) =
                Picture::bitmap(DitheredRendition(picture, mode, work.dither, work.tone));
        }
    }
    step();
    FinishRenditions(sprite, work, modes);
    return sprite;
}

QByteArray SpriteBin(const Picture& rendition, TGrayMode mode, int width, int height,
                     const SpriteWork& work) {
    if (work.sheet(width, height)) {
        return PackTileSheet(rendition, mode, work.tiles);
    }
    return PackPictureBin(rendition, mode, width, height);
}

PictureFigures FiguresOf(TGrayMode mode, int width, int height, const SpriteWork& work) {
    const QSize& tile = work.tiles;
    if (work.sheet(width, height)) {
        PictureFigures figures{tile.width(), tile.height(), LevelTableOf(mode)->planes,
                               PictureBinBytesPerRow(tile.width())};
        figures.tiles = (width / tile.width()) * (height / tile.height());
        return figures;
    }
    return {width, height, LevelTableOf(mode)->planes, PictureBinBytesPerRow(width)};
}

SpriteBytes ArrangedSprite(const Picture& rendition, TGrayMode mode, bool mask, int width,
                           int height, const SpriteWork& work, const Arrangement& arrangement,
                           QByteArrayView maskBin) {
    SpriteBytes made{FiguresOf(mode, width, height, work),
                     SpriteBin(rendition, mode, width, height, work)};
    made.figures.mask = mask;
    if (!arrangement.plain()) {
        made.bytes = ArrangeRows(made.bytes, maskBin, made.figures, arrangement);
    }
    return made;
}
