// Enhanced metafiles (EMF): libemf2svg turns the records into SVG, which Qt SVG draws once
// into a bitmap of the metafile's own size.
#pragma once

#include <QByteArray>
#include <QImage>

// Draws the metafile at the size its header gives in device pixels. Raises EInvalidGraphic
// (Message::MetafileNotValid) for a file that does not convert, and EOutOfResources when the
// drawing would take more than `memoryLimit` bytes. Text needs a QGuiApplication's fonts:
// without one (a command-line run, where nothing is drawn) the picture keeps its size and
// stays blank.
QImage RenderEmf(QByteArray& data, qint64 memoryLimit);
