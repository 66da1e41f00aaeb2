// What a sprite routine reads, rebuilt here pixel by pixel from the converter's own plain
// picture BIN and mask BIN, so that the word and layout outputs are checked against the BIN
// rather than against their own code; and a routine that draws a masked sprite as calculator
// programs do, to show that each layout draws the picture.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// A picture (or a tile sheet) as the plain BIN outputs hold it.
struct BinSprite {
    QByteArray planes;  // the rendition's BIN
    QByteArray mask;    // the mask's BIN; empty when `isMask` or without one
    int width = 0;
    int height = 0;
    int planeCount = 0;
    int tiles = 1;
    bool isMask = false;  // `planes` is itself a mask

    int bytesPerRow() const { return (width + 7) / 8; }
    // Bit (x, y) of plane k (-1: the mask) of tile t; 1 right of the picture in a mask.
    int bit(int t, int k, int x, int y) const;
};

// The arranged bytes of "planes", "interlaced" or "masked" with words of `word` bits (0: a
// row's bytes), each word's bytes in big-endian order or not.
QByteArray ExpectedBytes(const BinSprite& sprite, const QString& order, int word, bool bigEndian);

// Planes of a screen, `width` x `height` pixels each, a pixel's ink its bits across them.
struct PlaneBuffer {
    int width = 0;
    int height = 0;
    std::vector<std::vector<int>> planes;  // 0 or 1 for each pixel, row by row

    PlaneBuffer(int w, int h, int planeCount);
    int ink(int x, int y) const;
    void setInk(int x, int y, int ink);
};

// Draws the sprite whose bytes (big-endian words) are laid out by `order` and `word` at
// (x0, y0): where the mask is 1 the screen stays, elsewhere it takes the planes' bits, as a
// masked gray sprite routine does, clipped to the screen. `mask` holds the mask's words for
// "planes" and "interlaced" (laid out as "planes"); "masked" reads it from `bytes`. With
// `wholeWords` it draws every pixel of its words, padding included; otherwise `width` only.
void DrawMaskedSprite(PlaneBuffer& screen, const QByteArray& bytes, const QByteArray& mask,
                      const QString& order, int word, int width, int height, int x0, int y0,
                      bool wholeWords);
