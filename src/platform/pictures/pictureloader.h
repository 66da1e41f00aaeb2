// Loads a picture file; the kind follows the extension of the file's own name.
#pragma once

#include <QFile>
#include <QString>
#include <memory>

#include "platform/limits/memorylimit.h"
#include "platform/pictures/picture.h"
#include "platform/pictures/picturefile.h"

class QIODevice;

// Decodes a picture of the kind from the device's position to its end; the device must allow
// seeking. A metafile may be WMF or EMF whichever its extension; it is drawn in a child
// process (platform/metafileprocess.h), so a fault in the metafile libraries only fails the
// load. Raises EInvalidGraphic (Message::BitmapNotValid, IconNotValid or MetafileNotValid),
// EReadError (Message::StreamReadError) for a bitmap shorter than its headers declare, and
// EOutOfResources when the picture would take more memory than `memoryLimit` bytes or its
// storage cannot be had.
Picture DecodePicture(QIODevice& device, Picture::Kind kind,
                      qint64 memoryLimit = PictureMemoryLimit());

// PictureKindOfPath, then EFOpenError (Message::CannotOpenFile) with the path when the file
// cannot be opened for reading, is a folder or is not a plain file that `others` refuses, then
// DecodePicture (a stream as LoadPictureStream). Only a plain file of no bytes is an empty
// picture. Nothing is returned on failure, so the caller's previous picture stays.
Picture LoadPictureFile(const QString& path, OtherFiles others = OtherFiles::Refuse,
                        qint64 memoryLimit = PictureMemoryLimit());

// EReadError (Message::StreamReadError) for a stream that gave no bytes at all.
void CheckStreamGaveBytes(const QByteArray& bytes);

// Reads the descriptor to its end, as ReadStreamInto, then CheckStreamGaveBytes.
QByteArray ReadPictureStream(int fd, qint64 memoryLimit = PictureMemoryLimit());

// ReadPictureStream, then decodes what it gave as a picture of the kind as DecodePicture.
Picture LoadPictureStream(int fd, Picture::Kind kind, qint64 memoryLimit = PictureMemoryLimit());
