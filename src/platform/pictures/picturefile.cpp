#include "platform/pictures/picturefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include "platform/errors/exceptions.h"
#include "platform/errors/messages.h"
#include "platform/files/filenames.h"
#include "platform/files/posix.h"

namespace {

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

// Files that ReadSmallPictureFile reads whole, at most.
constexpr qint64 kSmallFileBytes = 64 * 1024;

// Reads the plain file `name` whole into `bytes` when it holds at most `most` bytes. Nothing
// else is opened: opening a device or a pipe may act on it.
bool ReadSmallFile(const QByteArray& name, qint64 most, QByteArray& bytes) {
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > most) {
        return false;
    }
    const Descriptor fd(OpenToRead(name, false));
    if (!fd.isOpen() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > most) {
        return false;
    }
    // One more byte than the file had: a file that grew meanwhile is not taken as whole.
    try {
        ReadStreamInto(fd.get(), bytes, st.st_size + 1, most);
    } catch (const Exception&) {
        return false;
    }
    return bytes.size() <= st.st_size;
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

bool LoadsByExtension(const QString& path) {
    const Picture::Kind kind = PictureKindOfName(path);
    return kind == Picture::Kind::Icon || kind == Picture::Kind::Metafile;
}

bool StartsAsBitmap(QIODevice& device) {
    return StartsAsBitmap(device.peek(2));
}

bool StartsAsBitmap(QByteArrayView bytes) {
    return bytes.startsWith("BM");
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

std::optional<QByteArray> ReadSmallPictureFile(const QString& path) {
    QByteArray bytes;
    if (LoadsByExtension(path) || !ReadSmallFile(EncodeFileName(path), kSmallFileBytes, bytes)) {
        return std::nullopt;
    }
    return bytes;
}
