#include "platform/pictures/picture.h"

#include <utility>

#include "platform/errors/exceptions.h"

Picture Picture::bitmap(QImage image) {
    Picture p;
    p.kind_ = Kind::Bitmap;
    p.width_ = image.width();
    p.height_ = image.height();
    p.image_ = std::move(image);
    return p;
}

Picture Picture::emptyBitmap(int width, int height) {
    Picture p;
    p.kind_ = Kind::Bitmap;
    p.width_ = width;
    p.height_ = height;
    return p;
}

Picture Picture::graphic(Kind kind, QImage rendered) {
    Picture p = bitmap(std::move(rendered));
    p.kind_ = kind;
    return p;
}

const QImage& Picture::pixels() const {
    if (kind_ == Kind::Icon || kind_ == Kind::Metafile) {
        throw EInvalidOperation(MessageText(Message::NotABitmap));
    }
    return image_;
}

TColor Picture::pixel(int x, int y) const {
    const QImage& img = pixels();
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) {
        return kNoLevelColor;
    }
    return ToTColor(img.pixel(x, y));
}

QImage RowAsArgb32(const QImage& image, int y, int width) {
    const bool premultiplied = image.pixelFormat().premultiplied() == QPixelFormat::Premultiplied;
    const QImage line(image.constScanLine(y), width, 1, image.bytesPerLine(), image.format());
    return line.convertToFormat(premultiplied ? QImage::Format_ARGB32_Premultiplied
                                              : QImage::Format_ARGB32);
}
