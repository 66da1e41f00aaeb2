// TGA pictures that Qt's reader does not take: those without the 2.0 footer, run-length
// encoded ones, grays and colour maps. TGA has no signature at its start, so a header is only
// taken as one when the content names no other format and the file's name or footer says TGA.
#pragma once

#include <QtGlobal>
#include <optional>

#include "platform/pictures/picture.h"

class QIODevice;

// The 18 bytes at the start of a TGA file, as far as decoding needs them.
struct TgaHeader {
    int idLength = 0;
    int colorMapType = 0;  // 1: a colour map follows the ID field
    int imageType = 0;     // 1, 2, 3 plain; 9, 10, 11 the same run-length encoded
    int mapFirst = 0;      // the index of the map's first entry
    int mapLength = 0;
    int mapEntryBits = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int descriptor = 0;  // bits 0-3 alpha bits, bit 4 right to left, bit 5 top down

    bool runLength() const { return imageType >= 9; }
    bool colorMapped() const { return (imageType & 7) == 1; }
    bool gray() const { return (imageType & 7) == 3; }
    bool hasAlpha() const;
};

// The header at the device's position when it is one that DecodeTga decodes (a known image
// type, pixel and map entry sizes that go with it, a size of at least one pixel); the
// position stays.
std::optional<TgaHeader> ReadTgaHeader(QIODevice& device);

// Decodes the TGA picture at the device's position (ReadTgaHeader's), as DecodeImage gives
// pictures: ARGB32 straight when it has alpha, else RGB32. Raises EOutOfResources when the
// picture would take more than `memoryLimit` bytes, and EInvalidGraphic "TGA image is not
// valid" when its pixels are cut short or a colour index lies outside its map.
Picture DecodeTga(QIODevice& device, const TgaHeader& header, qint64 memoryLimit);
