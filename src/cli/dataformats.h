// The picture BIN bytes as source text: a C header or assembler .db lines, carrying the
// figures a program needs beside the bytes, since the BIN file stores none of them.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

struct PictureFigures {
    int width = 0;
    int height = 0;
    int planes = 0;
    int bytesPerRow = 0;
};

// A header guarded by UPPER(identifier)_H, with UPPER(identifier)_WIDTH, _HEIGHT, _PLANES and
// _BYTES_PER_ROW, and `static const unsigned char identifier[]` holding exactly `bytes`.
// An empty picture has no bytes and so no array: C has no arrays of length 0.
QByteArray FormatCHeader(const QString& identifier, const PictureFigures& figures,
                         QByteArrayView bytes);

// A comment line with the identifier and the figures, then `bytes` as ".db $XX, ..." lines,
// 16 bytes to a line.
QByteArray FormatAsm(const QString& identifier, const PictureFigures& figures,
                     QByteArrayView bytes);
