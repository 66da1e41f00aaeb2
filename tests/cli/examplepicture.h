// The worked example as a picture and its BIN bytes in each mode, for the converter's tests.
#pragma once

#include <QByteArray>
#include <QImage>

// Brightness 0, 100, 150 and 230 land in the four bands of g4, so the g4 rendition is the
// example's black, 0x808080, 0xC0C0C0 and white. The colours are not grays, so the mean of the
// channels is what decides.
inline QImage ExamplePicture() {
    const auto of = [](int b) { return b == 0 ? qRgb(0, 0, 0) : qRgb(b - 20, b, b + 20); };
    const int row0[10] = {0, 100, 150, 230, 0, 0, 230, 230, 150, 100};
    QImage image(10, 2, QImage::Format_RGB32);
    for (int x = 0; x < 10; ++x) {
        image.setPixel(x, 0, of(row0[x]));
        image.setPixel(x, 1, of(x == 9 ? 0 : 230));
    }
    return image;
}

inline const QByteArray kExampleBW = QByteArray::fromHex("CC400040");
inline const QByteArray kExampleG4 = QByteArray::fromHex("AC800040CC400040");
inline const QByteArray kExampleG8 = QByteArray::fromHex("AC800040AC800040CC400040");
