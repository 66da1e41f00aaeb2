#include "conversion/transparency.h"

#include <cstdint>

#include "conversion/conversion.h"
#include "platform/errors/exceptions.h"
#include "platform/pictures/imagestorage.h"

namespace {

// The mask's level indexes.
constexpr std::uint8_t kTransparent = 0;  // black: ink 1
constexpr std::uint8_t kOpaque = 1;       // white: ink 0

int Over(int c, int a, int bg) {
    return (c * a + bg * (255 - a) + 127) / 255;
}

// The picture in a layout whose rows hold QRgb values with their alpha: itself when it has
// one, else Qt's conversion to `wide`. Raises EOutOfResources when that cannot be had.
QImage In32Bits(const QImage& picture, QImage::Format wide) {
    const QImage::Format format = picture.format();
    if (format == QImage::Format_ARGB32 || format == wide) {
        return picture;
    }
    QImage converted = picture.convertToFormat(wide);
    if (converted.isNull()) {
        throw EOutOfResources();
    }
    return converted;
}

}  // namespace

QImage OverBackground(const QImage& picture, QRgb background) {
    if (!picture.hasAlphaChannel()) {
        return picture;
    }
    // Premultiplied colours are taken back to straight ones by Qt's conversion.
    const QImage straight = In32Bits(picture, QImage::Format_ARGB32);
    const int w = picture.width();
    QImage out = AllocateImage(w, picture.height(), QImage::Format_RGB32);
    if (out.isNull()) {
        throw EOutOfResources();
    }
    const int br = qRed(background);
    const int bg = qGreen(background);
    const int bb = qBlue(background);
    for (int y = 0; y < out.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = from[x];
            const int a = qAlpha(p);
            to[x] = qRgb(Over(qRed(p), a, br), Over(qGreen(p), a, bg), Over(qBlue(p), a, bb));
        }
    }
    return out;
}

QImage TransparencyMask(const QImage& picture) {
    if (picture.isNull()) {
        return {};
    }
    QImage mask = NewRenditionImage(gmBW, picture.width(), picture.height());
    if (!picture.hasAlphaChannel()) {
        mask.fill(kOpaque);
        return mask;
    }
    // Alpha is the same premultiplied or not.
    const QImage colors = In32Bits(picture, QImage::Format_ARGB32_Premultiplied);
    const int w = picture.width();
    for (int y = 0; y < mask.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(colors.constScanLine(y));
        std::uint8_t* m = mask.scanLine(y);
        for (int x = 0; x < w; ++x) {
            m[x] = qAlpha(from[x]) < 128 ? kTransparent : kOpaque;
        }
    }
    return mask;
}

void ClearMasked(QImage& rendition, const QImage& mask) {
    if (rendition.isNull()) {
        return;
    }
    Q_ASSERT(rendition.format() == QImage::Format_Indexed8 && rendition.size() == mask.size());
    const auto white = static_cast<std::uint8_t>(rendition.colorCount() - 1);
    const int w = rendition.width();
    for (int y = 0; y < rendition.height(); ++y) {
        const std::uint8_t* m = mask.constScanLine(y);
        std::uint8_t* line = rendition.scanLine(y);
        for (int x = 0; x < w; ++x) {
            if (m[x] == kTransparent) {
                line[x] = white;
            }
        }
    }
}
