#include "platform/pictures/pictureloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <utility>

#include "platform/errors/exceptions.h"
#include "platform/files/filenames.h"
#include "platform/files/posix.h"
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

// Opens the file for reading, or gives -1. Without waiting: a pipe that no program writes yet
// must not hold the caller up.
int OpenToRead(const QByteArray& name, bool wait) {
    return RetryInterrupted([&] {
        return ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (wait ? 0 : O_NONBLOCK));
    });
}

// The text after the last dot of the file's name, as typed; empty without a dot.
QString ExtensionOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

}  // namespace

Picture::Kind PictureKindOfName(const QString& path) {
    const QString extension = ExtensionOf(path);
    const auto is = [&](const char* known) {
        return extension.compare(QLatin1String(known), Qt::CaseInsensitive) == 0;
    };
    if (is("bmp")) {
        return Picture::Kind::Bitmap;
    }
    if (is("ico")) {
        return Picture::Kind::Icon;
    }
    if (is("wmf") || is("emf")) {
        return Picture::Kind::Metafile;
    }
    return Picture::Kind::None;
}

Picture::Kind PictureKindOfPath(const QString& path) {
    const Picture::Kind kind = PictureKindOfName(path);
    if (kind == Picture::Kind::None) {
        throw EInvalidGraphic(MessageText(Message::UnknownPictureExtension, ExtensionOf(path)));
    }
    return kind;
}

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

void ReadStreamInto(int fd, QByteArray& bytes, qint64 wanted, qint64 memoryLimit) {
    constexpr qint64 kChunk = qint64(1) << 20;
    try {
        while (bytes.size() < wanted) {
            if (bytes.size() > memoryLimit) {
                throw EOutOfResources();
            }
            const qsizetype had = bytes.size();
            const qsizetype step = qsizetype(std::min(kChunk, wanted - had));
            if (had + step > bytes.capacity()) {
                bytes.reserve(std::max(2 * bytes.capacity(), had + step));  // in few steps
            }
            bytes.resize(had + step);
            const ssize_t n =
                RetryInterrupted([&] { return ::read(fd, bytes.data() + had, step); });
            if (n < 0) {
                throw EReadError(MessageText(Message::StreamReadError));
            }
            bytes.truncate(had + n);
            if (n == 0) {
                return;
            }
        }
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

OpenedPictureFile OpenPictureFile(const QString& path, OtherFiles others) {
    const auto cannotOpen = [&](int systemError = 0) {
        return EFOpenError(MessageText(Message::CannotOpenFile, path), systemError);
    };
    const QByteArray name = EncodeFileName(path);
    const bool readStreams = others == OtherFiles::ReadAsStream;
    struct stat st {};
    // Looked at before it is opened: opening a device may already act on it.
    if (::stat(name.constData(), &st) != 0) {
        throw cannotOpen(errno);
    }
    if (S_ISDIR(st.st_mode) || (!S_ISREG(st.st_mode) && !readStreams)) {
        throw cannotOpen();
    }
    Descriptor opened(OpenToRead(name, readStreams));
    if (!opened.isOpen()) {
        throw cannotOpen(errno);
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(opened.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        throw cannotOpen();
    }
    const int fd = opened.release();  // the file closes it now
    // It may have been replaced since it was looked at.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (!S_ISREG(st.st_mode) && !readStreams)) {
        throw cannotOpen();
    }
    return {std::move(file), !S_ISREG(st.st_mode)};
}

Picture LoadPictureFile(const QString& path, OtherFiles others, qint64 memoryLimit) {
    const Picture::Kind kind = PictureKindOfPath(path);
    const OpenedPictureFile opened = OpenPictureFile(path, others);
    if (opened.stream) {
        return LoadPictureStream(opened.file->handle(), kind, memoryLimit);
    }
    return DecodePicture(*opened.file, kind, memoryLimit);
}
