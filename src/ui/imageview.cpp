#include "ui/imageview.h"

#include <QPaintEvent>
#include <QPainter>
#include <utility>

namespace {

// A bitmap has no transparency: each pixel is drawn in its stored colour, whatever its alpha,
// as the renditions read it. Icons and metafiles draw as they are.
QImage DrawableImage(const Picture& picture) {
    const QImage& image = picture.image();
    if (!picture.isBitmap() || !image.hasAlphaChannel()) {
        return image;
    }
    // The colours as QImage::pixel() reads them, premultiplied layouts staying premultiplied;
    // then only the alpha byte goes.
    const bool premultiplied = image.pixelFormat().premultiplied() == QPixelFormat::Premultiplied;
    QImage wide = image.convertToFormat(premultiplied ? QImage::Format_ARGB32_Premultiplied
                                                      : QImage::Format_ARGB32);
    wide.reinterpretAsFormat(QImage::Format_ARGB32);
    return std::move(wide).convertToFormat(QImage::Format_RGB32);
}

}  // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);  // the face colour around a smaller picture
}

void ImageView::setPicture(Picture picture) {
    picture_ = std::move(picture);
    pixmap_ = QPixmap();
    updateGeometry();
    update();
}

QSize ImageView::shownSize() const {
    return {picture_.width(), picture_.height()};
}

QSize ImageView::minimumSizeHint() const {
    return shownSize();
}

QPoint ImageView::pictureOrigin() const {
    // Integer division truncates toward zero, also for a picture larger than the view.
    const QSize shown = shownSize();
    return {(width() - shown.width()) / 2, (height() - shown.height()) / 2};
}

void ImageView::paintEvent(QPaintEvent* event) {
    if (picture_.image().isNull()) {
        return;
    }
    // Renditions are indexed images; converting once keeps repaints of large ones cheap.
    if (pixmap_.isNull()) {
        pixmap_ = QPixmap::fromImage(DrawableImage(picture_));
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawPixmap(pictureOrigin(), pixmap_);
}
