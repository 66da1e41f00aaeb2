// Bitmaps: our header checks, then our row reader straight into storage that is sized and
// had before decoding starts.
#pragma once

#include <QtGlobal>

#include "platform/pictures/picture.h"

class QIODevice;

// Decodes the BMP file that starts at the device's position and ends at its end. A file of no
// bytes is an empty bitmap. The picture is 8-bit indexed with a colour table of 256 entries
// (an index past the file's table is opaque black) for 8 bits a pixel or fewer, else 32-bit,
// with alpha where the file keeps an alpha channel. Raises EInvalidGraphic, EReadError (see
// ReadBmpHeader, and for a file that delivers fewer bytes than it had when its header was
// read) and EOutOfResources when the pixels would take more than `memoryLimit` bytes or cannot
// be had.
Picture DecodeBitmap(QIODevice& device, qint64 memoryLimit);
