#include "ui/appicon.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

QIcon CogIcon() {
    // Drawn here rather than through an icon plugin, so the icon never goes missing.
    QSvgRenderer renderer(QStringLiteral(":/penumbrix/penumbrix.svg"));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
