#include "conversion/transparency.h"

#include <cstdint>

#include "conversion/conversion.h"
#include "platform/exceptions.h"

namespace {

// The mask's level indexes.
constexpr std::uint8_t kTransparent = 0;  // black: ink 1
constexpr std::uint8_t kOpaque = 1;       // white: ink 0

int Over(int c, int a, int bg) {
    return (c * a + bg * (255 - a) + 127) / 255;
}

}  // namespace

QImage OverBackground(const QImage& picture, QRgb background) {
    if (!picture.hasAlphaChannel()) {
        return picture;
    }
    // Straight colours in a copy of our own, composited in place: bits() detaches a picture
    // that was straight 32-bit already.
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    if (out.isNull() || out.bits() == nullptr) {
        throw EOutOfResources();
    }
    const int br = qRed(background);
    const int bg = qGreen(background);
    const int bb = qBlue(background);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = row[x];
            const int a = qAlpha(p);
            row[x] = qRgb(Over(qRed(p), a, br), Over(qGreen(p), a, bg), Over(qBlue(p), a, bb));
        }
    }
    out.reinterpretAsFormat(QImage::Format_RGB32);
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
    const QImage alpha = picture.convertToFormat(QImage::Format_Alpha8);
    if (alpha.isNull()) {
        throw EOutOfResources();
    }
    for (int y = 0; y < mask.height(); ++y) {
        const std::uint8_t* a = alpha.constScanLine(y);
        std::uint8_t* m = mask.scanLine(y);
        for (int x = 0; x < mask.width(); ++x) {
            m[x] = a[x] < 128 ? kTransparent : kOpaque;
        }
    }
    return mask;
}
