// Writes BMP files field by field for the tests, checking nothing, so that broken files are
// as easy to make as good ones.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QString>
#include <array>
#include <initializer_list>
#include <optional>

struct BmpLayout {
    BmpLayout(qint32 width, qint32 height, quint16 bits, quint32 compression = 0)
        : width(width), height(height), bits(bits), compression(compression) {}

    // 12 (OS/2 1.x), 16 to 64 (OS/2 2.x, 40 the info header, 52 and 56 with the masks inside),
    // 108 or 124, or anything else
    quint32 headerSize = 40;
    qint32 width;
    qint32 height;
    quint16 planes = 1;
    quint16 bits;
    quint32 compression;
    quint32 colorsUsed = 0;
    // Red, green, blue and alpha masks: inside a header of 52 (without alpha), 56, or 108 bytes
    // or more, else written after the header (only the first three).
    std::optional<std::array<quint32, 4>> masks;
    QList<QRgb> palette;                 // 4 bytes an entry; 3 after a 12-byte header
    QByteArray pixels;                   // as stored
    std::optional<quint32> pixelOffset;  // default: right after the palette
};

QByteArray BmpBytes(const BmpLayout& layout);

// Writes the headers of a 24-bit BMP of the size at `path` and leaves its pixels to a sparse
// end of the file, black all over: pictures of gigabytes that take no room. Returns `path`.
QString WriteSparseBmp(const QString& path, qint32 width, qint32 height);

// Stored rows from rows given top to bottom: bottom-up, each padded to four bytes.
QByteArray BottomUp(std::initializer_list<QByteArray> topToBottom);
