// A view of one picture: drawn at its own size, never scaled, centred, with the window's
// face colour around it. The view owns its picture.
#pragma once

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Picture picture_;
    QPixmap pixmap_;  // the picture ready to draw, made on its first painting
};
