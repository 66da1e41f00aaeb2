#include "platform/pictures/pictureloader.h"

#include <QBuffer>
#include <limits>
#include <new>

#include "platform/errors/exceptions.h"
#include "platform/pictures/bitmapdecoder.h"
#include "platform/pictures/imagedecoder.h"
#include "platform/pictures/imageprocess.h"
#include "platform/pictures/metafileprocess.h"

namespace {

// The metafile libraries run in a child process: a fault in them fails this load, nothing more.
Picture DecodeMetafile(QIODevice& device, qint64 memoryLimit) {
    if (device.size() - device.pos() > memoryLimit) {
        throw EOutOfResources();
    }
    const QByteArray data = device.readAll();
    return Picture::graphic(Picture::Kind::Metafile, RenderMetafileInChild(data, memoryLimit));
}

}  // namespace

Picture DecodePicture(QIODevice& device, Picture::Kind kind, qint64 memoryLimit) {
    try {
        switch (kind) {
            case Picture::Kind::Bitmap:
                return DecodeBitmap(device, memoryLimit);
            case Picture::Kind::Icon:
                return ImageDecoders().decode(device, "ico", memoryLimit);
            case Picture::Kind::Metafile:
                return DecodeMetafile(device, memoryLimit);
            case Picture::Kind::None:
                break;
        }
        return {};
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    }
}

void CheckStreamGaveBytes(const QByteArray& bytes) {
    // Only a file can be empty: a stream that gives nothing gave no picture.
    if (bytes.isEmpty()) {
        throw EReadError(MessageText(Message::StreamReadError));
    }
}

QByteArray ReadPictureStream(int fd, qint64 memoryLimit) {
    QByteArray bytes;
    ReadStreamInto(fd, bytes, std::numeric_limits<qint64>::max(), memoryLimit);
    CheckStreamGaveBytes(bytes);
    return bytes;
}

Picture LoadPictureStream(int fd, Picture::Kind kind, qint64 memoryLimit) {
    QByteArray bytes = ReadPictureStream(fd, memoryLimit);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return DecodePicture(buffer, kind, memoryLimit);
}

Picture LoadPictureFile(const QString& path, OtherFiles others, qint64 memoryLimit) {
    const Picture::Kind kind = PictureKindOfPath(path);
    const OpenedPictureFile opened = OpenPictureFile(path, others);
    if (opened.stream) {
        return LoadPictureStream(opened.file->handle(), kind, memoryLimit);
    }
    return DecodePicture(*opened.file, kind, memoryLimit);
}
