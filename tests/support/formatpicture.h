// The picture of the input format tests, 13 x 5 so that its rows end inside a byte. Its colours
// lie on both sides of the edges of the brightness bands (127 and 128, 191, 32), so a decoder
// that is one off changes the BIN bytes. tests/data/formats holds it in the formats that Qt
// cannot write (make_fixtures.py there draws the same picture).
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <array>

// Colours for most formats, grays for PGM, black and white for PBM and XBM.
enum class FormatPalette { Colour, Gray, BlackWhite };

inline QImage FormatPicture(FormatPalette palette = FormatPalette::Colour) {
    constexpr std::array<QRgb, 8> kColours{0x000000, 0xFFFFFF, 0x7F8080, 0x808080,
                                           0xC0BFBF, 0x201F21, 0xE04010, 0x10A0F0};
    constexpr std::array<int, 8> kGrays{0x00, 0xFF, 0x7F, 0x80, 0xBF, 0xC0, 0x1F, 0x20};
    QImage image(13, 5, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int i = (x + 3 * y) % 8;
            switch (palette) {
                case FormatPalette::Colour:
                    image.setPixel(x, y, 0xFF000000 | kColours[i]);
                    break;
                case FormatPalette::Gray:
                    image.setPixel(x, y, qRgb(kGrays[i], kGrays[i], kGrays[i]));
                    break;
                case FormatPalette::BlackWhite:
                    image.setPixel(x, y, i % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
                    break;
            }
        }
    }
    return image;
}

// The image in `format` as Qt's writer writes it, WebP at quality 100 (lossless); empty when
// the writer fails.
inline QByteArray ImageBytes(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (qstrcmp(format, "webp") == 0) {
        writer.setQuality(100);
    }
    return writer.write(image) ? bytes : QByteArray();
}
