// How much memory one decoded picture may take. Beyond it a load fails with "Out of system
// resources" instead of ending in an out-of-memory kill.
#pragma once

#include <QtGlobal>

// Half of the machine's physical memory.
qint64 PictureMemoryLimit();

// Whether `width` x `height` pixels of `bytesPerPixel` bytes each take at most `limit` bytes;
// sizes of any magnitude, without overflow.
bool PixelsFit(qint64 width, qint64 height, qint64 bytesPerPixel, qint64 limit);
