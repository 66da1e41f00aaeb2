#include "platform/pictures/anypicture.h"

#include <QBuffer>
#include <QIODevice>

#include "platform/errors/exceptions.h"
#include "platform/pictures/imagedecoder.h"
#include "platform/pictures/pictureloader.h"

namespace {

// Drawings have no pixels of their own to convert; they are not pictures for the converter.
bool IsDrawing(const QByteArray& format) {
    return format == "svg" || format == "svgz";
}

Picture DecodeStreamed(int fd, bool namedBitmap, qint64 memoryLimit) {
    QByteArray bytes = ReadPictureStream(fd, memoryLimit);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return DecodeAnyPicture(buffer, namedBitmap, memoryLimit);
}

}  // namespace

bool LoadsByExtension(const QString& path) {
    const Picture::Kind kind = PictureKindOfName(path);
    return kind == Picture::Kind::Icon || kind == Picture::Kind::Metafile;
}

bool StartsAsBitmap(QIODevice& device) {
    return device.peek(2) == "BM";
}

Picture DecodeAnyPicture(QIODevice& device, bool namedBitmap, qint64 memoryLimit) {
    if (StartsAsBitmap(device)) {
        return DecodePicture(device, Picture::Kind::Bitmap, memoryLimit);
    }
    const qint64 start = device.pos();
    // Content that no reader takes: a broken BMP file if its name says so.
    const auto unknown = [&] {
        if (!namedBitmap) {
            throw EInvalidGraphic(MessageText(Message::UnknownPictureFormat));
        }
        device.seek(start);
        return DecodePicture(device, Picture::Kind::Bitmap, memoryLimit);
    };
    const QByteArray format = ImageFormatOf(device);
    if (format == "ico" || format == "cur") {
        // The icon reader's test is six bytes with little in them: a TGA file without its
        // footer passes it too. What fails as an icon was no known picture.
        try {
            return DecodePicture(device, Picture::Kind::Icon, memoryLimit);
        } catch (const EInvalidGraphic&) {
            return unknown();
        }
    }
    if (format.isEmpty() || IsDrawing(format)) {
        return unknown();
    }
    return DecodeImage(device, format, memoryLimit);
}

Picture LoadAnyPicture(const QString& path, qint64 memoryLimit) {
    if (LoadsByExtension(path)) {
        return LoadPictureFile(path, OtherFiles::ReadAsStream, memoryLimit);
    }
    const bool namedBitmap = PictureKindOfName(path) == Picture::Kind::Bitmap;
    const OpenedPictureFile opened = OpenPictureFile(path, OtherFiles::ReadAsStream);
    if (opened.stream) {
        return DecodeStreamed(opened.file->handle(), namedBitmap, memoryLimit);
    }
    return DecodeAnyPicture(*opened.file, namedBitmap, memoryLimit);
}

Picture LoadAnyPictureStream(int fd, qint64 memoryLimit) {
    return DecodeStreamed(fd, true, memoryLimit);
}
