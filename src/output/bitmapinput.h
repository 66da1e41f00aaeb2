// A BMP input opened to read its rows as they come, instead of loading the
// whole picture first.
#pragma once

#include <QFile>
#include <QString>
#include <memory>
#include <optional>

#include "platform/pictures/bmpheader.h"

struct BitmapInput {
    std::unique_ptr<QFile> file;  // at any position; the file starts at 0
    BmpHeader header;
};

// The opened file and its checked headers when `input` names a plain file with pixels that
// begins as a BMP file, whatever its name, unless its name makes it an icon or a metafile.
// Nothing for whatever the whole-picture load handles in its own way: other formats and kinds,
// streams, folders and empty pictures. Raises what the load raises for a file that is not there
// or that the system refuses to open (EFOpenError, Message::CannotOpenFile, with the system's
// error), and for the headers.
std::optional<BitmapInput> OpenBitmapInput(const QString& input);
