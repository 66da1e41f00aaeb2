// The pictures that tests build by hand: a flat field of one colour, and noise.
#pragma once

#include <QImage>

// A picture of one colour all over; `color` is an ARGB value, in any format.
QImage Filled(int width, int height, QRgb color, QImage::Format format = QImage::Format_RGB32);

// `picture` (its size, format and colour table) with every pixel drawn from the random
// sequence of `seed`, the same on every run: in an indexed picture an index of its colour
// table, otherwise a whole ARGB value, alpha too where the format keeps it.
QImage Noise(QImage picture, unsigned seed);
