#include "conversion/conversion.h"

#include <array>
#include <cstdint>
#include <utility>

#include "conversion/picturerows.h"
#include "platform/errors/exceptions.h"
#include "platform/pictures/imagestorage.h"

const Picture& Renditions::of(TGrayMode mode) const {
    switch (mode) {
        case gmBW:
            return bw;
        case gmG4:
            return g4;
        default:
            return g8;
    }
}

Picture& Renditions::of(TGrayMode mode) {
    return const_cast<Picture&>(std::as_const(*this).of(mode));
}

QImage NewRenditionImage(TGrayMode mode, int width, int height) {
    QImage image = AllocateImage(width, height, QImage::Format_Indexed8);
    if (image.isNull()) {
        throw EOutOfResources();
    }
    QList<QRgb> colors;
    for (TColor c : LevelTableOf(mode)->colors) {
        colors.append(ToQRgb(c));
    }
    image.setColorTable(colors);
    return image;
}

Renditions ConvertToRenditions(const Picture& loaded, const Tone& tone) {
    const int w = loaded.width();
    const int h = loaded.height();
    if (w <= 0 || h <= 0) {
        return {Picture::emptyBitmap(w, h), Picture::emptyBitmap(w, h), Picture::emptyBitmap(w, h)};
    }
    std::array<QImage, 3> images;
    for (int m = 0; m < 3; ++m) {
        images[m] = NewRenditionImage(kRenditionModes[m], w, h);
    }
    const PictureRows rows(loaded.pixels(), tone);  // raises for icons and metafiles
    for (int y = 0; y < h; ++y) {
        rows.convert(y, {images[0].scanLine(y), images[1].scanLine(y), images[2].scanLine(y)});
    }
    return {Picture::bitmap(std::move(images[0])), Picture::bitmap(std::move(images[1])),
            Picture::bitmap(std::move(images[2]))};
}
