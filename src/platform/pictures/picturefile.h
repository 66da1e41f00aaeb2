// A picture file before it is decoded: the kind its name asks for, and the file opened as a
// load opens it. Apart from the decoders, so that what looks at files alone (the converter's
// streamed BMP files) needs no Qt Gui.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <memory>
#include <optional>

#include "platform/pictures/picture.h"

class QIODevice;

// The kind that a file's name asks for, as PictureKindOfPath, or Kind::None for a name that
// asks for none.
Picture::Kind PictureKindOfName(const QString& path);

// The kind that a file's name asks for: the text after the last dot of the name (not of a
// folder), without regard to case: "bmp" a bitmap, "ico" an icon, "wmf" and "emf" a metafile.
// Raises EInvalidGraphic (Message::UnknownPictureExtension) with the extension as typed, empty
// when the name has no dot.
Picture::Kind PictureKindOfPath(const QString& path);

// What a load does with a name that is not a plain file: a pipe, a FIFO or a device.
enum class OtherFiles {
    Refuse,        // EFOpenError: such a file may never deliver
    ReadAsStream,  // read to its end, as LoadPictureStream
};

// A file opened for a load, at its start.
struct OpenedPictureFile {
    std::unique_ptr<QFile> file;
    bool stream = false;  // not a plain file: read it to its end (ReadPictureStream)
};

// Opens the file as a load does: EFOpenError (Message::CannotOpenFile) with the path when the
// file cannot be opened for reading, is a folder or is not a plain file that `others` refuses.
OpenedPictureFile OpenPictureFile(const QString& path, OtherFiles others);

// Whether the file goes to the window's loader by its extension: an icon or a metafile.
bool LoadsByExtension(const QString& path);

// Whether the bytes at the device's position begin a BMP file ("BM"); the position stays.
bool StartsAsBitmap(QIODevice& device);
bool StartsAsBitmap(QByteArrayView bytes);

// Reads on from the descriptor into `bytes` until they are `wanted` bytes or the descriptor
// ends. Raises EOutOfResources once more than `memoryLimit` bytes arrive, EReadError
// (Message::StreamReadError) when reading fails.
void ReadStreamInto(int fd, QByteArray& bytes, qint64 wanted, qint64 memoryLimit);

// The whole of a plain file of at most 64 KiB that its name does not send to the window's
// loader (LoadsByExtension), read at once; nothing for any other file or one that cannot be
// read. Nothing else is opened: opening a device or a pipe may act on it.
std::optional<QByteArray> ReadSmallPictureFile(const QString& path);
