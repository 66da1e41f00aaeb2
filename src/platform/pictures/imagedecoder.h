// Pictures in the formats that Qt's image readers take (PNG, GIF, JPEG, TGA, TIFF, WebP, PNM,
// XPM, XBM and whatever else their plugins read), decoded by Qt into a bitmap picture.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include "platform/pictures/picture.h"

class QIODevice;

// Lets Qt's readers take pictures up to `memoryLimit` bytes: they refuse images beyond a limit
// of their own (256 MB unless told), and ours is the one that holds. It is one setting for the
// process and pictures may be decoded in several threads at once, so it is changed only when
// it differs.
void LetImageReadersTake(qint64 memoryLimit);

// The format that Qt's readers find in the content at the device's position, as Qt names it
// ("png", "gif", "jpeg", "pbm", ...); empty when no reader takes it. The position stays.
QByteArray ImageFormatOf(QIODevice& device);

// Decodes the picture of `format` (as ImageFormatOf gives it) at the device's position: the
// first image of a file that holds several, its pixels as stored (no turn from the file's
// orientation tag). A picture with alpha is straight QImage::Format_ARGB32, so each pixel keeps
// its colour beside its alpha; one without is Indexed8, Mono or MonoLSB as the reader gives
// it, or else RGB32. Raises EOutOfResources before decoding when the size that the file
// declares would take more than `memoryLimit` bytes, and when storage cannot be had;
// EInvalidGraphic (Message::ImageNotValid with the format's name in capitals, "PNG") when the
// reader fails.
Picture DecodeImage(QIODevice& device, const QByteArray& format, qint64 memoryLimit);

// What the header of a picture that Qt's readers take declares, read without its pixels.
struct ImageDeclaration {
    QSize size;               // not valid when the header tells nothing, or no reader takes it
    int bitsPerPixel = 32;    // as the reader gives the pixels
    qint64 decoderBytes = 0;  // what the decoder holds beside the picture (ImageDecoderBytes)
};

// The bytes that a pixel of the declared picture takes once decoded: 4, or more as the reader
// gives wider pixels.
qint64 DeclaredBytesPerPixel(const ImageDeclaration& declared);

// The most that decoding the declared picture holds at once, when that is at most `limit`:
// the picture, and beside it the helper's copy of it or its decoder's buffers, whichever is
// more; `limit` + 1 when it is more, or the header tells nothing.
qint64 DecodingBytes(const ImageDeclaration& declared, qint64 limit);

// The declaration of the picture at the device's position, its format found by its content,
// or as `format` names it (ImageFormatOf), which asks no other reader; a GIF's size is its
// logical screen where that is larger. The position stays.
ImageDeclaration DeclareImage(QIODevice& device, const QByteArray& format = {});

// "PNG", "JPEG", "WebP": the format as its users write it, as in Message::ImageNotValid.
QString ImageFormatDisplayName(const QByteArray& format);
