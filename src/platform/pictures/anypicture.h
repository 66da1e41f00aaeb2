// The converter's loader: a picture's kind comes from the file's content, so that a PNG named
// .bmp or without an extension loads. BMP files still go through our own decoder, and icons
// and metafiles, by their extension, load as the window loads them (pictureloader.h).
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "platform/limits/memorylimit.h"
#include "platform/pictures/picture.h"
#include "platform/pictures/picturefile.h"

class QIODevice;

// Whether Qt's readers decode the format (as ImageFormatOf names it) for the programs: those
// they document.
bool IsDocumentedImageFormat(const QByteArray& format);

// What a file's name says its content is, for content that names no format itself.
enum class NamedAs { Other, Bitmap, Tga };

// By the extension: ".bmp" a bitmap, ".tga" (or ".tpic", ".vda", ".icb", ".vst") a TGA file.
NamedAs NamedAsOf(const QString& path);

// Decodes the picture from the device's position to its end by what it holds: a BMP file
// through our bitmap decoder (as DecodePicture), an icon as an icon, a TGA file with the 2.0
// footer or `named` TGA through Qt's reader where it takes it and else through ours
// (tgadecoder.h), and any other picture that Qt's image readers take (drawings aside) through
// them (imagedecoder.h). Content that no reader takes goes to the bitmap decoder when `named`
// Bitmap (a broken BMP file keeps its errors, and no bytes at all are an empty picture);
// otherwise it raises EInvalidGraphic (Message::UnknownPictureFormat).
Picture DecodeAnyPicture(QIODevice& device, NamedAs named,
                         qint64 memoryLimit = PictureMemoryLimit());

// Loads the file: by extension for an icon or a metafile, else opened as LoadPictureFile opens
// it (EFOpenError, Message::CannotOpenFile), a pipe, FIFO or device read to its end, and
// decoded by DecodeAnyPicture with what its extension names.
Picture LoadAnyPicture(const QString& path, qint64 memoryLimit = PictureMemoryLimit());

// As LoadAnyPicture for a small plain file that Qt's readers decode, where its header declares
// that decoding it holds at most `bound` bytes (DecodingBytes): read whole at once
// (ReadSmallPictureFile), and its header read and its picture decoded in one request to the
// helper. None, having decoded nothing, for any other file, a header that tells nothing or a
// larger picture; these load as LoadAnyPicture loads them.
std::optional<Picture> LoadSmallPicture(const QString& path, qint64 bound,
                                        qint64 memoryLimit = PictureMemoryLimit());
// LoadSmallPicture of the `bytes` that ReadSmallPictureFile read.
std::optional<Picture> DecodeSmallPicture(QByteArray bytes, qint64 bound,
                                          qint64 memoryLimit = PictureMemoryLimit());

// Reads the descriptor to its end (as ReadPictureStream) and decodes what it gave as a file
// named .bmp would be.
Picture LoadAnyPictureStream(int fd, qint64 memoryLimit = PictureMemoryLimit());
