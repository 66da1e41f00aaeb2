// A view of one picture: drawn at its own size, centred, with the window's face colour around
// it; or, zoomed, each pixel as a square of whole screen pixels, with a grid between them from
// 8x if asked. The view owns its picture.
#pragma once

#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "platform/pictures/picture.h"

class ImageView : public QWidget {
    Q_OBJECT

public:
    explicit ImageView(QWidget* parent = nullptr);

    const Picture& picture() const { return picture_; }
    // Takes the picture, gives up the old one and marks the view for repainting.
    void setPicture(Picture picture);
    // Where the picture's top-left corner lies: ((view - picture) div 2) on each axis.
    QPoint pictureOrigin() const;
    // The picture's size on the screen; the view is never smaller, so that a scrolling parent
    // shows all of it.
    QSize shownSize() const;
    QSize minimumSizeHint() const override;

    // Each picture pixel as a `factor` x `factor` square; the grid is drawn from kGridZoom.
    void setZoom(int factor, bool grid);
    int zoom() const { return zoom_; }
    static constexpr int kGridZoom = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawGrid(QPainter& painter, QPoint origin, const QRect& pixels) const;

    Picture picture_;
    int zoom_ = 1;
    bool grid_ = false;
    QPixmap pixmap_;  // the picture ready to draw, made on its first painting
};
