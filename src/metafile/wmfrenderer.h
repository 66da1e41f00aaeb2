// Windows metafiles (WMF), played by libwmf into a bitmap of the metafile's own size.
#pragma once

#include <QByteArray>
#include <QImage>

// Draws the metafile once at its size at 96 pixels per inch. Raises EInvalidGraphic
// (Message::MetafileNotValid) for a file libwmf cannot play, and EOutOfResources when the
// drawing would take more than `memoryLimit` bytes.
QImage RenderWmf(QByteArray& data, qint64 memoryLimit);
