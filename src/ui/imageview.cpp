#include "ui/imageview.h"

#include <QPaintEvent>
#include <QPainter>
#include <utility>

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);  // the face colour around a smaller picture
}

void ImageView::setPicture(Picture picture) {
    picture_ = std::move(picture);
    pixmap_ = QPixmap();
    update();
}

QPoint ImageView::pictureOrigin() const {
    // Integer division truncates toward zero, also for a picture larger than the view.
    return {(width() - picture_.width()) / 2, (height() - picture_.height()) / 2};
}

void ImageView::paintEvent(QPaintEvent* event) {
    if (picture_.image().isNull()) {
        return;
    }
    // Renditions are indexed images; converting once keeps repaints of large ones cheap.
    if (pixmap_.isNull()) {
        pixmap_ = QPixmap::fromImage(picture_.image());
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawPixmap(pictureOrigin(), pixmap_);
}
