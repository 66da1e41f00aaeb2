// A picture as a view holds it: nothing, a bitmap with pixel access, or an icon or
// metafile that can be drawn but has no pixels to read.
#pragma once

#include <QImage>

#include "platform/pictures/color.h"

// A colour that no level table holds (its top byte is set): what a read outside a
// picture, or of a view without one, gives.
inline constexpr TColor kNoLevelColor = 0xFF000000u;

// Row y of an image, its first `width` pixels, as 32-bit colours with the values that
// QImage::pixel() reads: premultiplied layouts stay premultiplied. For layouts that have no
// faster path of their own.
QImage RowAsArgb32(const QImage& image, int y, int width);

class Picture {
public:
    enum class Kind { None, Bitmap, Icon, Metafile };

    Picture() = default;
    // A bitmap of the image's size, or of width x height when either is 0 (QImage cannot
    // hold a picture with columns but no rows).
    static Picture bitmap(QImage image);
    static Picture emptyBitmap(int width, int height);
    // An icon or metafile, drawn once at its size into `rendered`.
    static Picture graphic(Kind kind, QImage rendered);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::None; }
    bool isBitmap() const { return kind_ == Kind::Bitmap; }
    int width() const { return width_; }
    int height() const { return height_; }

    // What a view draws: the bitmap or the rendered graphic.
    const QImage& image() const { return image_; }
    // The pixels of a bitmap; anything else raises EInvalidOperation.
    const QImage& pixels() const;
    // The colour of one pixel; kNoLevelColor outside the picture or without one.
    // Raises EInvalidOperation for an icon or metafile.
    TColor pixel(int x, int y) const;

private:
    Kind kind_ = Kind::None;
    int width_ = 0;
    int height_ = 0;
    QImage image_;
};
