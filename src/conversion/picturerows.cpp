#include "conversion/picturerows.h"

#include "platform/pictures/picture.h"

PictureRows::PictureRows(const QImage& picture, const Tone& tone)
    : picture_(picture),
      direct_(RenditionRowConverter::reads(picture.format())),
      converter_(direct_ ? picture.format() : QImage::Format_ARGB32, picture.colorTable(), tone) {}

const uchar* PictureRows::row(int y, QImage& holder) const {
    if (direct_) {
        return picture_.constScanLine(y);
    }
    holder = RowAsArgb32(picture_, y, picture_.width());
    return holder.constScanLine(0);
}

void PictureRows::convert(int y, const std::array<std::uint8_t*, 3>& out) const {
    QImage holder;
    converter_.convert(row(y, holder), picture_.width(), out);
}

void PictureRows::brightness(int y, std::uint8_t* out) const {
    QImage holder;
    converter_.brightness(row(y, holder), picture_.width(), out);
}
