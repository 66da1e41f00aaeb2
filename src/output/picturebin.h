// The picture BIN file: a rendition as a headerless run of 1, 2 or 3 bit planes.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "conversion/graylevels.h"
#include "platform/files/fileservices.h"
#include "platform/limits/memorylimit.h"
#include "platform/pictures/picture.h"

// Where a writer reports its progress (Message::SavingToFile, SavingToFileDone).
using StatusText = std::function<void(const QString&)>;

// Bytes per row of a picture `width` pixels wide: (width + 7) div 8.
inline int PictureBinBytesPerRow(int width) {
    return width > 0 ? (width + 7) / 8 : 0;
}

// Size of the file for a picture of a mode: planes x height x bytes per row.
inline qint64 PictureBinSize(TGrayMode mode, int width, int height) {
    const LevelTable* levels = LevelTableOf(mode);
    if (levels == nullptr || width <= 0 || height <= 0) {
        return 0;
    }
    return qint64(levels->planes) * height * PictureBinBytesPerRow(width);
}

// The file's bytes for `rendition` of `mode`, `width` x `height` being the loaded picture's
// size: colours outside the mode's levels, positions outside the rendition and a rendition
// without a picture all have ink 0.
QByteArray PackPictureBin(const Picture& rendition, TGrayMode mode, int width, int height);

// Writes the picture BIN file under `fileName`, used unchanged, reporting through `status`:
// Message::SavingToFile once the file was created, SavingToFileDone once it was closed.
// Raises EInOutError when a file operation fails; a file that was there stays as it was. A
// file written over in place keeps at most `keepLimit` old bytes, and `placing` may refuse
// the file its place (OutputFile).
void WritePictureBin(const QString& fileName, const Picture& rendition, TGrayMode mode, int width,
                     int height, const StatusText& status, qint64 keepLimit = PictureMemoryLimit(),
                     const FilePlacing& placing = {});
