// Calculator variable files read back as pictures: the files that calcvars.h writes, and
// those of link software that hold the same kinds of picture.
#pragma once

#include <QByteArrayView>

#include "platform/pictures/picture.h"

// Whether the bytes begin as a calculator variable file this reader takes ("**TI89**",
// "**TI92P*", "**V200**", "**TI83F*").
bool StartsAsCalcVariableFile(QByteArrayView head);

// The picture of a calculator variable file. Monochrome PICs or Pics, one a plane, make one
// gray picture: one gives black and white, two four grays and three eight (plane 0 first, as
// written), evenly spaced so that the mode of that many planes converts it back to the same
// planes. A colour Pic gives each pixel
// its OS colour, an Image its RGB565 colour. A damaged file (a wrong checksum or length word,
// data cut short) or one without a picture raises Exception and gives nothing.
Picture DecodeCalcVariableFile(QByteArrayView bytes);

// A picture BIN file of `planes` planes of `width` x `height` as the same gray picture a
// calculator file of those planes gives. Raises Exception, with the size it needs, when the
// bytes are not exactly that many.
Picture DecodePictureBin(QByteArrayView bin, int planes, int width, int height);
