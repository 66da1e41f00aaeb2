// The conversion pass: a loaded picture in, its three gray renditions out.
#pragma once

#include "conversion/graylevels.h"
#include "conversion/tone.h"
#include "platform/pictures/picture.h"

// The three renditions of one picture, each of exactly its size.
struct Renditions {
    Picture bw;
    Picture g4;
    Picture g8;

    // gmBW, gmG4 or gmG8.
    const Picture& of(TGrayMode mode) const;
    Picture& of(TGrayMode mode);
};

// Derives the renditions: every pixel gets its quantizer's level colour for the brightness
// band of the same pixel of `loaded` (with a tone: its level by the tone's rules). Each rendition
// is an 8-bit indexed image whose colour table is its level table, so a pixel's index is its level
// index. Raises EInvalidOperation when `loaded` has pixels but is not a bitmap, and EOutOfResources
// when a rendition's storage cannot be had.
Renditions ConvertToRenditions(const Picture& loaded, const Tone& tone = {});

// An empty rendition of a mode: every pixel black (level 0) until written.
QImage NewRenditionImage(TGrayMode mode, int width, int height);
