// The orders in which sprite drawing routines take a picture's rows: one word a row, cut into
// columns of words when the picture is wider, and the planes (and the mask) of each row one
// after another. Made from the picture BIN bytes, which hold each plane whole.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

struct PictureFigures;

// Where each plane's rows go.
enum class RowOrder {
    Planes,      // plane 0 whole, then plane 1, ...: the picture BIN's order
    Interlaced,  // row y of plane 0, row y of plane 1, ..., then row y + 1
    Masked,      // row y of the mask, then row y of each plane, then row y + 1
};

struct Arrangement {
    RowOrder order = RowOrder::Planes;
    int word = 0;  // bits of a row's word, 8, 16 or 32; 0: a row's bytes as the BIN has them

    // Nothing asked for: the bytes and the source text are the picture BIN's, byte for byte.
    bool plain() const { return order == RowOrder::Planes && word == 0; }
    int elementBytes() const { return word > 0 ? word / 8 : 1; }
};

// The figures of an arranged picture (of one tile of a sheet), counted in elements: bytes,
// or words with Arrangement::word.
struct ArrangedFigures {
    int columns = 1;      // columns of words; 1 without words
    int rowElements = 0;  // elements of one plane's row in one column
    int stacked = 1;      // rows stacked for one pixel row: 1, the planes, or the planes and mask
    int height = 0;
    int layers = 0;  // the planes, and the mask when it is among them

    int rowSize() const { return rowElements * stacked; }
    int columnSize() const { return height * rowSize(); }
    int planeSize() const { return columns * height * rowElements; }  // RowOrder::Planes
    int tileSize() const { return columns * height * rowElements * layers; }
};

ArrangedFigures MeasureArranged(const PictureFigures& figures, const Arrangement& arrangement);

// The BIN bytes `bin` (a picture or a sheet with `figures`) arranged, words big-endian; `mask`
// is the mask's BIN bytes for RowOrder::Masked. A column of words holds all its rows before
// the next column starts; in RowOrder::Planes each plane holds all its columns. Pixels a word
// adds on the right are 0 in the planes and 1 (transparent) in a mask, as are a mask's fill
// bits, so that no routine draws them.
QByteArray ArrangeRows(QByteArrayView bin, QByteArrayView mask, const PictureFigures& figures,
                       const Arrangement& arrangement);
