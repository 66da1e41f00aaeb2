// Pictures with alpha, for sprites: the picture composited over a background colour, and its
// transparent pixels as a one-plane AND mask.
#pragma once

#include <QImage>

// Each pixel's stored straight colour composited over the opaque `background`, per channel
// (c * a + bg * (255 - a) + 127) / 255, as Format_RGB32. A picture without alpha comes back
// unchanged. Raises EOutOfResources when the result's storage cannot be had.
QImage OverBackground(const QImage& picture, QRgb background);

// A bw rendition of the picture's size whose pixel is black (level 0, ink 1) where the
// picture's pixel is transparent (alpha below 128) and white (level 1, ink 0) where it is
// opaque: packed as a bw picture BIN, the AND mask of masked sprite routines. A picture
// without alpha gives an all-white rendition, so an all-zero mask; one without pixels a null
// image. Raises EOutOfResources when the mask's storage cannot be had.
QImage TransparencyMask(const QImage& picture);

// Sets every pixel of an indexed rendition that the mask (TransparencyMask's, same size) marks
// transparent to the rendition's white level, ink 0 in every plane: ANDing the mask onto the
// screen and then ORing the rendition leaves the screen as it is there, whatever colour the
// picture stored under its transparent pixels.
void ClearMasked(QImage& rendition, const QImage& mask);
