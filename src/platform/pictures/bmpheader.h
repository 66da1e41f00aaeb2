// The headers of a BMP file: the checks that refuse broken files with the right error, and
// everything the row reader needs to find and decode the pixels.
#pragma once

#include <QImage>
#include <QList>
#include <array>

#include "platform/errors/exceptions.h"

class QIODevice;

// Which check refused a file. The user sees only the error's message; the reason tells the
// tests and whoever sorts fuzz findings which check fired.
enum class BmpRefusal {
    // EReadError (Message::StreamReadError): the file ends too early.
    FileHeaderCut,
    InfoHeaderCut,
    ColorTableCut,
    MasksCut,
    PixelsCut,
    // EInvalidGraphic (Message::BitmapNotValid).
    NotBm,
    UnknownHeaderSize,
    PlanesNotOne,
    UnknownDepth,
    UnknownCompression,
    NegativeWidth,
    HeightOutOfRange,
    ColorTableTooLarge,
};

// The header check's two errors: the same classes and messages as any other broken picture,
// with the reason beside them.
class EBmpNotValid : public EInvalidGraphic {
public:
    explicit EBmpNotValid(BmpRefusal reason);
    BmpRefusal reason() const { return reason_; }

private:
    BmpRefusal reason_;
};

class EBmpCut : public EReadError {
public:
    explicit EBmpCut(BmpRefusal reason);
    BmpRefusal reason() const { return reason_; }

private:
    BmpRefusal reason_;
};

struct BmpHeader {
    enum class Encoding { Plain, Rle8, Rle4 };

    int width = 0;
    int height = 0;        // rows, whichever way they are stored
    bool topDown = false;  // the first stored row is the top one
    int bitCount = 0;
    Encoding encoding = Encoding::Plain;
    bool runLength = false;  // RLE4 or RLE8: the file's length says nothing about the pixels
    // Red, green, blue and alpha fields of a 16- or 32-bit pixel (the defaults of the layout
    // when the file gives none); alpha is 0 unless the picture keeps an alpha channel.
    std::array<quint32, 4> masks{};
    // The colour table as stored, at most 256 entries, for 8 bits a pixel or fewer.
    QList<QRgb> colors;
    qint64 fileLength = 0;  // bytes from the file's start to the device's end
    qint64 dataStart = 0;   // where the pixels begin, from the file's start
    // Indexed8 for a colour table, else RGB32, or ARGB32 with an alpha channel.
    QImage::Format format = QImage::Format_Invalid;
};

// Reads the headers, the bit masks and the colour table from the device's position, which is
// the start of the file; the device's end is the file's end. Raises EBmpNotValid (an
// EInvalidGraphic, Message::BitmapNotValid) for a file that does not begin with "BM",
// declares a plane count other than 1 or a layout that is not decoded, and EBmpCut (an
// EReadError, Message::StreamReadError) for a file shorter than its headers, its colour table
// or its uncompressed pixel data. Leaves the position anywhere.
BmpHeader ReadBmpHeader(QIODevice& device);

// How many bytes from its start the BMP file at the device's position takes, as its headers
// declare: up to the end of its uncompressed pixels; -1 for run-length pixels, whose end only
// they tell. Raises as ReadBmpHeader, but never for the file's end, which it does not take for
// the picture's: a stream is read only this far.
qint64 BmpDeclaredLength(QIODevice& device);
