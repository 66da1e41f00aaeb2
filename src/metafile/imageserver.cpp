#include "metafile/imageserver.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QList>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "metafile/childlimits.h"
#include "platform/errors/exceptions.h"
#include "platform/files/posix.h"
#include "platform/pictures/icondecoder.h"
#include "platform/pictures/imagedecoder.h"
#include "platform/pictures/metafilechannel.h"
#include "platform/pictures/picture.h"
#ifdef PENUMBRIX_METAFILE_TEST_HOOKS
#include "metafilehooks.h"
#endif

namespace {

constexpr int kBrokenChannel = 4;

// The next request and the descriptor that came with it; nothing once the socket ends, or
// when what came is no request.
std::optional<ImageRequest> Receive(Descriptor& file) {
    ImageRequest request;
    iovec part{&request, sizeof request};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n =
        RetryInterrupted([&] { return ::recvmsg(STDIN_FILENO, &message, MSG_CMSG_CLOEXEC); });
    const cmsghdr* rights = CMSG_FIRSTHDR(&message);
    if (rights != nullptr && rights->cmsg_level == SOL_SOCKET && rights->cmsg_type == SCM_RIGHTS &&
        rights->cmsg_len == CMSG_LEN(sizeof(int))) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(rights), sizeof fd);
        file = Descriptor(fd);
    }
    if (n != ssize_t(sizeof request) || (message.msg_flags & MSG_CTRUNC) != 0 ||
        request.magic != ImageRequest::kMagic || !file.isOpen() ||
        request.format[sizeof request.format - 1] != '\0') {
        return std::nullopt;
    }
    return request;
}

// A small picture is read whole at once: the readers' many small reads and seeks in a file
// cost more than its decoding. A large one is read as the readers go, to hold no second copy.
constexpr qint64 kReadWholeBytes = qint64(1) << 20;

std::unique_ptr<QIODevice> Source(int fd, qint64 offset) {
    struct stat status {};
    if (fstat(fd, &status) == 0 && status.st_size - offset <= kReadWholeBytes) {
        QByteArray bytes(std::max<qint64>(status.st_size - offset, 0), Qt::Uninitialized);
        const ssize_t n = RetryInterrupted(
            [&] { return ::pread(fd, bytes.data(), size_t(bytes.size()), offset); });
        if (n >= 0) {
            bytes.truncate(n);
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(bytes);
            buffer->open(QIODevice::ReadOnly);
            return buffer;
        }
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !file->seek(offset)) {
        throw EReadError(MessageText(Message::StreamReadError));
    }
    return file;
}

ImageReply Declared(const ImageDeclaration& declared) {
    ImageReply reply;
    reply.outcome = ImageReply::Declared;
    reply.width = declared.size.width();
    reply.height = declared.size.height();
    reply.format = declared.bitsPerPixel;
    reply.bytes = declared.decoderBytes;
    return reply;
}

ImageReply Decoded(const Picture& picture, QImage& image) {
    ImageReply reply;
    image = picture.image();
    reply.outcome = ImageReply::Decoded;
    reply.width = picture.width();
    reply.height = picture.height();
    if (!image.isNull()) {
        reply.format = image.format();
        reply.colors = int(image.colorTable().size());
        reply.bytesPerLine = image.bytesPerLine();
        reply.bytes = image.sizeInBytes();
    }
    return reply;
}

ImageReply Serve(const ImageRequest& request, QIODevice& file, qint64 memoryLimit, QImage& image) {
#ifdef PENUMBRIX_METAFILE_TEST_HOOKS
    if (std::optional<QImage> hooked = RunMetafileTestHook(file.peek(64), memoryLimit)) {
        return Decoded(Picture::bitmap(*hooked), image);
    }
#endif
    switch (request.kind) {
        case ImageRequest::Declare:
            return Declared(DeclareImage(file));
        case ImageRequest::Icon:
            return Decoded(DecodeIcon(file), image);
        default:
            return Decoded(DecodeImage(file, QByteArray(request.format), memoryLimit), image);
    }
}

// Serves the request; `image` is what goes back.
ImageReply Answer(const ImageRequest& request, int fd, qint64 memoryLimit, QImage& image) {
    ImageReply reply;
    try {
        const std::unique_ptr<QIODevice> source = Source(fd, request.offset);
        return Serve(request, *source, std::min(request.memoryLimit, memoryLimit), image);
    } catch (const EOutOfResources&) {
        reply.outcome = ImageReply::OutOfResources;
    } catch (const std::bad_alloc&) {
        reply.outcome = ImageReply::OutOfResources;
    } catch (const Exception&) {
        reply.outcome = ImageReply::NotValid;
    }
    return reply;
}

bool Send(const void* bytes, qint64 size) {
    return WriteAll(STDOUT_FILENO, static_cast<const char*>(bytes), size) == 0;
}

bool SendPicture(const ImageReply& reply, const QImage& image) {
    if (!Send(&reply, sizeof reply)) {
        return false;
    }
    if (reply.outcome != ImageReply::Decoded || image.isNull()) {
        return true;
    }
    const QList<QRgb> colors = image.colorTable();
    return Send(colors.constData(), qint64(colors.size()) * qint64(sizeof(QRgb))) &&
           Send(image.constBits(), image.sizeInBytes());
}

}  // namespace

int ServeImages(qint64 memoryLimit, int cpuSeconds) {
    for (;;) {
        Descriptor file;
        const std::optional<ImageRequest> request = Receive(file);
        if (!request) {
            return 0;  // the programs have closed the socket, or broken it
        }
        if (!CpuTimeForNextPicture(cpuSeconds)) {
            return kBrokenChannel;
        }
        QImage image;
        const ImageReply reply = Answer(*request, file.get(), memoryLimit, image);
        if (!SendPicture(reply, image)) {
            return kBrokenChannel;
        }
    }
}
