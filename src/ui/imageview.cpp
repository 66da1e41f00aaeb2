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
    return QSize(picture_.width(), picture_.height()) * zoom_;
}

void ImageView::setZoom(int factor, bool grid) {
    zoom_ = factor;
    grid_ = grid;
    updateGeometry();
    update();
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
    const QPoint origin = pictureOrigin();
    if (zoom_ == 1) {
        painter.drawPixmap(origin, pixmap_);
        return;
    }
    // Only the picture pixels under the exposed part; without smoothing, which the painter
    // leaves off, each becomes a square of its one colour.
    const QRect shown = event->rect().translated(-origin) & QRect(QPoint(0, 0), shownSize());
    if (shown.isEmpty()) {
        return;
    }
    const QRect pixels(QPoint(shown.left() / zoom_, shown.top() / zoom_),
                       QPoint(shown.right() / zoom_, shown.bottom() / zoom_));
    painter.drawPixmap(QRect(origin + pixels.topLeft() * zoom_, pixels.size() * zoom_), pixmap_,
                       pixels);
    if (grid_ && zoom_ >= kGridZoom) {
        drawGrid(painter, origin, pixels);
    }
}

void ImageView::drawGrid(QPainter& painter, QPoint origin, const QRect& pixels) const {
    // Half-transparent gray shows on black, white and every level between.
    painter.setPen(QColor(128, 128, 128, 128));
    const int top = origin.y() + pixels.top() * zoom_;
    const int bottom = origin.y() + (pixels.bottom() + 1) * zoom_ - 1;
    const int left = origin.x() + pixels.left() * zoom_;
    const int right = origin.x() + (pixels.right() + 1) * zoom_ - 1;
    // A line along the first screen row and column of every picture pixel.
    for (int x = pixels.left(); x <= pixels.right(); ++x) {
        painter.drawLine(origin.x() + x * zoom_, top, origin.x() + x * zoom_, bottom);
    }
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        painter.drawLine(left, origin.y() + y * zoom_, right, origin.y() + y * zoom_);
    }
}
