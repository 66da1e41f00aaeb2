// A photo-like picture for the benchmarks: every channel varies across it, so no pass can
// take a shortcut on flat areas.
#pragma once

#include <QImage>
#include <QSize>

inline QImage PhotoLike(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            row[x] = qRgb((x * 7 + y) & 0xFF, (x + y * 3) & 0xFF, (x * y) & 0xFF);
        }
    }
    return img;
}
