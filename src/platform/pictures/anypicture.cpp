#include "platform/pictures/anypicture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QIODevice>
#include <optional>
#include <utility>

#include "platform/errors/exceptions.h"
#include "platform/pictures/imagedecoder.h"
#include "platform/pictures/pictureloader.h"
#include "platform/pictures/tgadecoder.h"

namespace {

// The formats that Qt's readers decode for us, as Qt names them: those the programs document.
// Whatever else Qt's plugins happen to read (MNG, ICNS, WBMP, SVG, ...) is no picture to them:
// each reader is more code that a hostile file can reach, and drawings have no pixels to
// convert.
bool Documented(const QByteArray& format) {
    for (const char* known :
         {"png", "gif", "jpeg", "tiff", "webp", "pbm", "pgm", "ppm", "xpm", "xbm"}) {
        if (format == known) {
            return true;
        }
    }
    return false;
}

Picture DecodeStreamed(int fd, NamedAs named, qint64 memoryLimit) {
    QByteArray bytes = ReadPictureStream(fd, memoryLimit);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return DecodeAnyPicture(buffer, named, memoryLimit);
}

// A TGA file: one with the 2.0 footer (`format` "tga"), or one whose content names no format
// or passes the icon reader's weak test when its name says TGA. Nothing when it is none. Our
// decoder takes every TGA file: Qt's reader reads on past the end of a short file a byte at a
// time, for minutes.
std::optional<Picture> DecodeAsTga(QIODevice& device, const QByteArray& format, NamedAs named,
                                   qint64 memoryLimit) {
    const bool footer = format == "tga";
    const bool unnamed = format.isEmpty() || format == "ico" || format == "cur";
    if (!footer && !(unnamed && named == NamedAs::Tga)) {
        return std::nullopt;
    }
    if (const std::optional<TgaHeader> header = ReadTgaHeader(device)) {
        return DecodeTga(device, *header, memoryLimit);
    }
    if (footer) {
        throw EInvalidGraphic(MessageText(Message::ImageNotValid, "TGA"));
    }
    return std::nullopt;
}

}  // namespace

NamedAs NamedAsOf(const QString& path) {
    if (PictureKindOfName(path) == Picture::Kind::Bitmap) {
        return NamedAs::Bitmap;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const char* tga : {"tga", "tpic", "vda", "icb", "vst"}) {
        if (suffix == QLatin1String(tga)) {
            return NamedAs::Tga;
        }
    }
    return NamedAs::Other;
}

bool LoadsByExtension(const QString& path) {
    const Picture::Kind kind = PictureKindOfName(path);
    return kind == Picture::Kind::Icon || kind == Picture::Kind::Metafile;
}

bool StartsAsBitmap(QIODevice& device) {
    return device.peek(2) == "BM";
}

Picture DecodeAnyPicture(QIODevice& device, NamedAs named, qint64 memoryLimit) {
    if (StartsAsBitmap(device)) {
        return DecodePicture(device, Picture::Kind::Bitmap, memoryLimit);
    }
    const qint64 start = device.pos();
    // Content that no reader takes: a broken BMP file if its name says so.
    const auto unknown = [&] {
        if (named != NamedAs::Bitmap) {
            throw EInvalidGraphic(MessageText(Message::UnknownPictureFormat));
        }
        device.seek(start);
        return DecodePicture(device, Picture::Kind::Bitmap, memoryLimit);
    };
    LetImageReadersTake(memoryLimit);  // a reader may refuse a large picture while it sniffs
    const QByteArray format = ImageFormatOf(device);
    if (std::optional<Picture> tga = DecodeAsTga(device, format, named, memoryLimit)) {
        return std::move(*tga);
    }
    if (format == "ico" || format == "cur") {
        // The icon reader's test is six bytes with little in them: a TGA file without its
        // footer passes it too. What fails as an icon was no known picture.
        try {
            return DecodePicture(device, Picture::Kind::Icon, memoryLimit);
        } catch (const EInvalidGraphic&) {
            return unknown();
        }
    }
    if (!Documented(format)) {
        return unknown();
    }
    return DecodeImage(device, format, memoryLimit);
}

Picture LoadAnyPicture(const QString& path, qint64 memoryLimit) {
    if (LoadsByExtension(path)) {
        return LoadPictureFile(path, OtherFiles::ReadAsStream, memoryLimit);
    }
    const NamedAs named = NamedAsOf(path);
    const OpenedPictureFile opened = OpenPictureFile(path, OtherFiles::ReadAsStream);
    if (opened.stream) {
        return DecodeStreamed(opened.file->handle(), named, memoryLimit);
    }
    return DecodeAnyPicture(*opened.file, named, memoryLimit);
}

Picture LoadAnyPictureStream(int fd, qint64 memoryLimit) {
    return DecodeStreamed(fd, NamedAs::Bitmap, memoryLimit);
}
