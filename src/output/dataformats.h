// The picture BIN bytes as source text: a C header or assembler source, carrying the
// figures and labels a program needs beside the bytes, since the BIN file stores none of them.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "output/spritelayout.h"

// What a picture is written as: picture BIN bytes, a C header, assembler source, or
// calculator picture variables.
enum class OutputFormat { Bin, C, Asm, Var };

// The figures of a picture, or of a tile sheet: then width and height are a tile's, and the
// bytes hold `tiles` pictures of that size one after another.
struct PictureFigures {
    int width = 0;
    int height = 0;
    int planes = 0;
    int bytesPerRow = 0;
    int tiles = 0;      // 0: a single picture, not a sheet
    bool mask = false;  // a transparency mask: bit 1 where transparent, not ink

    bool isSheet() const { return tiles > 0; }
    int planeSize() const { return height * bytesPerRow; }
    int tileSize() const { return planes * planeSize(); }
};

// The assembler families that the asm output is written for.
enum class AsmStyle {
    Tasm,      // ".db $XX", "NAME .equ 16": the TI community's TASM and its kin
    Z80,       // "db $XX", "NAME: equ 16": pasmo, z80asm
    Gas,       // ".byte 0xXX", ".equ NAME, 16": GNU as for z80 and 68k alike
    Motorola,  // "dc.b $XX", "NAME equ 16": 68k assemblers
};

// How the bytes are laid out in lines: `rows` puts one pixel row on each line, in binary
// where the language has a binary literal; otherwise 12 (C) or 16 (asm) bytes to a line.
// Either way each plane starts on a line of its own. An arrangement other than the plain one
// writes the bytes as ArrangeRows made them, as elements of its word's width, with the
// figures a routine takes in place of the BIN's.
struct SourceLayout {
    AsmStyle style = AsmStyle::Tasm;
    bool rows = false;
    Arrangement arrangement = {};
    bool stdintTypes = false;  // C: uint8_t, uint16_t and uint32_t from <stdint.h>
};

// The most bytes that making the source text of a picture of `figures` holds, C or asm: the
// text (no element, line or comment longer than the longest the writers make) and, arranged,
// the arranged bytes and the list of their parts. For the memory bound, before any work: a
// sheet of small tiles writes a comment for each tile's plane, many times its bytes.
qint64 SourceTextBound(const PictureFigures& figures, const SourceLayout& layout);

// The C type of the array's elements: unsigned char, short or long, or with --stdint uint8_t,
// uint16_t or uint32_t.
QByteArray CElementType(const SourceLayout& layout);

// Lines of comment (lines joined by '\n'), and a constant, in the style's own form, each line
// ended.
QByteArray AsmComment(AsmStyle style, const QByteArray& lines);
QByteArray AsmConstant(AsmStyle style, const QByteArray& name, qint64 value);

// The asm styles that have 16- and 32-bit words: their byte order is the target's.
bool HasWords(AsmStyle style);

// A header guarded by UPPER(identifier)_H, opened by a comment on the layout, with
// UPPER(identifier)_WIDTH, _HEIGHT, _PLANES, _BYTES_PER_ROW, _PLANE_SIZE and _PLANE(k),
// the address of plane k, and `static const unsigned char identifier[]` holding exactly
// `bytes`. An empty picture has no bytes and so no array: C has no arrays of length 0.
// A sheet adds _TILES, _TILE_SIZE, _TILE(t), the address of tile t, and _TILE_PLANE(t, k),
// that of plane k of tile t; _PLANE(k) is then the first tile's.
// Arranged, the header has _WIDTH, _HEIGHT and _PLANES, _BYTES_PER_ROW without words,
// _COLUMNS and _COLUMN_SIZE with them, _PLANE_SIZE and _PLANE(k) in RowOrder::Planes or
// _ROW_SIZE otherwise, and _TILES, _TILE_SIZE and _TILE(t) for a sheet, sizes in elements,
// in an array of `unsigned char`, `short` or `long` (as the 68k compilers have them).
QByteArray FormatCHeader(const QString& identifier, const PictureFigures& figures,
                         QByteArrayView bytes, bool rows = false);
QByteArray FormatCHeader(const QString& identifier, const PictureFigures& figures,
                         QByteArrayView bytes, const SourceLayout& layout);

// A comment on the layout, the same figures as constants in the style's own form, then the
// label `identifier` and a label `identifier_planeK` before each plane's bytes. A sheet has
// _TILES and _TILE_SIZE besides, and a comment in place of a label before each plane of
// each tile, as a program reaches a tile by its number. Arranged, the constants are those of
// the C header in bytes, with labels only before planes in RowOrder::Planes.
QByteArray FormatAsm(const QString& identifier, const PictureFigures& figures, QByteArrayView bytes,
                     SourceLayout layout = SourceLayout());
