// Whether a picture's data is all there, for the formats whose Qt readers fill in what a cut
// file lacks and say they succeeded: GIF (the first image's data blocks) and XBM (the bytes
// that its size needs). The other formats' readers fail a cut file themselves, or report it
// (JPEG, see readerwarnings.h).
#pragma once

#include <QByteArray>
#include <QSize>

class QIODevice;

// Whether the picture of `format` (as Qt names it) that starts at `start`, of the `size` that
// its header declares, has all its data; true for the formats not checked. Reads to the end of
// the picture's data at most, and leaves the device's position where it was (a reader may be
// halfway through the header).
bool ImageDataIsWhole(QIODevice& device, qint64 start, const QByteArray& format, QSize size);
