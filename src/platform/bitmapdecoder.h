// Bitmaps: our header checks, then Qt's BMP reader straight from the file into storage that
// is sized and had before decoding starts.
#pragma once

#include <QtGlobal>

#include "platform/picture.h"

class QIODevice;

// Decodes the BMP file that starts at the device's position and ends at its end. A file of no
// bytes is an empty bitmap. Raises EInvalidGraphic, EReadError (see ReadBmpHeader) and
// EOutOfResources when the pixels would take more than `memoryLimit` bytes or cannot be had.
Picture DecodeBitmap(QIODevice& device, qint64 memoryLimit);
