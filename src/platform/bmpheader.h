// The headers of a BMP file, read only as far as loading needs: to refuse broken files with
// the right error and to know the pixel storage before any is allocated. Qt's BMP reader
// decodes the pixels.
#pragma once

#include <QImage>

class QIODevice;

struct BmpHeader {
    int width = 0;
    int height = 0;  // rows, whichever way they are stored
    int bitCount = 0;
    bool runLength = false;  // RLE4 or RLE8: the file's length says nothing about the pixels
    // The layout Qt's reader gives this file.
    QImage::Format format = QImage::Format_Invalid;
};

// Reads the headers from the device's position, which is the start of the file; the device's
// end is the file's end. Raises EInvalidGraphic "Bitmap image is not valid" for a file that does
// not begin with "BM", declares a plane count other than 1 or a layout that the reader does not
// decode, and EReadError "Stream read error" for a file shorter than its headers, its colour
// table or its uncompressed pixel data. Leaves the position anywhere.
BmpHeader ReadBmpHeader(QIODevice& device);
