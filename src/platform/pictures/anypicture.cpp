#include "platform/pictures/anypicture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QIODevice>
#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "platform/errors/exceptions.h"
#include "platform/pictures/bmpheader.h"
#include "platform/pictures/imagedecoder.h"
#include "platform/pictures/imageprocess.h"
#include "platform/pictures/pictureloader.h"
#include "platform/pictures/tgadecoder.h"

namespace {

// What a stream's first bytes are enough to tell its format by.
constexpr qint64 kStreamSniffBytes = 64 * 1024;
constexpr qint64 kToTheEnd = std::numeric_limits<qint64>::max();

// How many bytes of a stream that began with `first` are read: as far as a BMP file's headers
// declare; to the end for other formats (within the memory bound); and nothing more for
// content that names no format, which fails as a file of it would, without reading endless
// junk (/dev/zero) to the bound. TGA has no signature: a header that may be one reads on.
qint64 StreamExtent(const QByteArray& first, qint64 memoryLimit) {
    if (first.size() < kStreamSniffBytes) {
        return first.size();  // the stream has ended
    }
    QByteArray bytes = first;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    if (StartsAsBitmap(buffer)) {
        qint64 declared = 0;
        try {
            declared = BmpDeclaredLength(buffer);
        } catch (const Exception&) {
            return first.size();  // its headers fail the same with any length
        }
        if (declared > memoryLimit) {
            throw EOutOfResources();
        }
        return declared < 0 ? kToTheEnd : std::max<qint64>(declared, first.size());
    }
    const QByteArray format = ImageFormatOf(buffer);
    if (IsDocumentedImageFormat(format) || format == "ico" || format == "cur" ||
        ReadTgaHeader(buffer)) {
        return kToTheEnd;
    }
    return first.size();
}

// A stream is read only as far as the picture at its start declares.
Picture DecodeStreamed(int fd, NamedAs named, qint64 memoryLimit) {
    QByteArray bytes;
    ReadStreamInto(fd, bytes, kStreamSniffBytes, memoryLimit);
    LetImageReadersTake(memoryLimit);
    ReadStreamInto(fd, bytes, StreamExtent(bytes, memoryLimit), memoryLimit);
    CheckStreamGaveBytes(bytes);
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

bool IsDocumentedImageFormat(const QByteArray& format) {
    // Whatever else Qt's plugins happen to read (MNG, ICNS, WBMP, SVG, ...) is no picture to
    // the programs: each reader is more code that a hostile file can reach, and drawings have
    // no pixels to convert.
    for (const char* known :
         {"png", "gif", "jpeg", "tiff", "webp", "pbm", "pgm", "ppm", "xpm", "xbm"}) {
        if (format == known) {
            return true;
        }
    }
    return false;
}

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
    if (!IsDocumentedImageFormat(format)) {
        return unknown();
    }
    return ImageDecoders().decode(device, format, memoryLimit);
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

std::optional<Picture> DecodeSmallPicture(QByteArray bytes, qint64 bound, qint64 memoryLimit) {
    if (bytes.isEmpty() || StartsAsBitmap(bytes)) {
        return std::nullopt;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Most such files go to a helper: it starts while the readers here find the format.
    ImageDecoders().prepare(memoryLimit);
    LetImageReadersTake(memoryLimit);
    const QByteArray format = ImageFormatOf(buffer);
    if (!IsDocumentedImageFormat(format)) {
        return std::nullopt;  // a TGA file, an icon, or what no reader takes
    }
    return ImageDecoders().decodeWithin(buffer, format, memoryLimit, bound);
}

std::optional<Picture> LoadSmallPicture(const QString& path, qint64 bound, qint64 memoryLimit) {
    std::optional<QByteArray> bytes = ReadSmallPictureFile(path);
    if (!bytes) {
        return std::nullopt;  // what fails here, or a larger file, loads as any file does
    }
    return DecodeSmallPicture(std::move(*bytes), bound, memoryLimit);
}

Picture LoadAnyPictureStream(int fd, qint64 memoryLimit) {
    return DecodeStreamed(fd, NamedAs::Bitmap, memoryLimit);
}
