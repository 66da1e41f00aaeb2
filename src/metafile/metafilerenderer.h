// Metafiles drawn in the calling process: WMF through libwmf, EMF through libemf2svg and Qt
// SVG. The programs never call this: they go through the metafile helper (metafileprocess.h),
// which calls it in a process of its own; the fuzzer calls it directly.
#pragma once

#include <QByteArray>
#include <QImage>

// Draws a WMF or an EMF file, whichever the bytes hold, at its own size. Raises
// EInvalidGraphic (Message::MetafileNotValid) for a file that does not draw, and EOutOfResources
// when the drawing would take more than `memoryLimit` bytes or its memory cannot be had.
QImage RenderMetafile(QByteArray& data, qint64 memoryLimit);
