// Swapping ink and paper in a rendition, for pictures drawn on the calculator in reverse.
#pragma once

#include <QImage>

// Every pixel of an 8-bit indexed rendition with level index i takes levels - 1 - i, where
// levels is the size of its colour table: black becomes white, and in the picture BIN file
// every ink value k becomes levels - 1 - k. An index past the table stays as it is. A null
// image stays null.
void InvertLevels(QImage& rendition);
