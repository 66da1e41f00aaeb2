#include "pictures.h"

#include <QColor>
#include <random>

QImage Filled(int width, int height, QRgb color, QImage::Format format) {
    QImage image(width, height, format);
    image.fill(QColor::fromRgba(color));
    return image;
}

QImage Noise(QImage picture, unsigned seed) {
    std::mt19937 random(seed);
    const bool indexed = picture.colorCount() > 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y, indexed ? uint(random() % picture.colorCount()) : random());
        }
    }
    return picture;
}
