// The colour of one pixel as conversion and the picture files see it, and its way to and
// from Qt's colour value. Both the pictures and the conversion use it.
#pragma once

#include <QColor>
#include <cstdint>

// A colour laid out 0x00BBGGRR: red in the low byte.
using TColor = std::uint32_t;

inline TColor ToTColor(QRgb rgb) {
    return static_cast<TColor>(qRed(rgb)) | (static_cast<TColor>(qGreen(rgb)) << 8) |
           (static_cast<TColor>(qBlue(rgb)) << 16);
}

inline QRgb ToQRgb(TColor color) {
    return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}
