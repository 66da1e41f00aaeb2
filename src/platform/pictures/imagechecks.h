// Whether a picture's data is sound before a reader is let at it: all there, for the formats
// whose Qt readers fill in what a cut file lacks and say they succeeded, GIF (the first image's
// data blocks) and XBM (the bytes that its size needs); and of no more work than an encoder
// ever asks, for JPEG (its scans, each of which libjpeg decodes over the whole picture) and GIF
// (its logical screen, which Qt's reader fills, against the first image). The
// other formats' readers fail a cut file themselves, or report it (JPEG, readerwarnings.h).
#pragma once

#include <QByteArray>
#include <QSize>

class QIODevice;

// A progressive JPEG of more scans is refused. Encoders write about ten (libjpeg's and
// mozjpeg's progressive scripts); a file of thousands costs minutes of CPU.
constexpr int kMostJpegScans = 500;

// A GIF whose logical screen is more than this many times the area that its first image
// reaches (its offset and size) is refused. Encoders draw the first image over the screen, or
// most of it; 35 bytes that declare a screen of 16200 x 16200 around one pixel would take
// gigabytes of background.
constexpr int kMostGifScreenPerImage = 64;

// Whether the picture of `format` (as Qt names it) that starts at `start`, of the `size` that
// its header declares, is sound as above; true for the formats not checked. Reads to the end
// of the picture's data at most, and leaves the device's position where it was (a reader may
// be halfway through the header).
bool ImageDataIsSound(QIODevice& device, qint64 start, const QByteArray& format, QSize size);

// Whether each chunk of a PNG file that starts at `start` fits in the file, as its length
// declares it; true for anything else. libpng takes and clears a chunk's declared length before
// it reads the chunk, even to read the header: 590 bytes could cost a gigabyte and seconds of
// CPU before the load failed. Leaves the device's position where it was.
bool PngChunksFit(QIODevice& device, qint64 start);

// The size of the canvas that Qt's reader of `format` draws the picture on, where it may be
// larger than the size its header reports: a GIF's logical screen, of which the first image
// may cover one pixel. Not valid for other formats or where the header cannot be read. Leaves
// the device's position where it was.
QSize ImageCanvasSize(QIODevice& device, qint64 start, const QByteArray& format);

// The bytes that the decoder of `format` holds beside the picture while it decodes a picture
// of `size`, where they grow with it: a progressive JPEG's coefficients, two bytes for each
// component of each pixel, kept until the last scan. 0 for the others. Leaves the device's
// position where it was.
qint64 ImageDecoderBytes(QIODevice& device, qint64 start, const QByteArray& format, QSize size);
