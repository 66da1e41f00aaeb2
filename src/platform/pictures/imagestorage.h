// Pixel storage for large pictures. Fresh memory costs a page fault per 4 KiB page, which
// dominates a pass over a picture of tens of megapixels; large buffers ask for huge pages.
#pragma once

#include <QImage>

// A new image of the size and format, its pixels undefined; a null image when the storage
// cannot be had.
QImage AllocateImage(int width, int height, QImage::Format format);
