#include "platform/pictures/imageprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/errors/exceptions.h"
#include "platform/files/posix.h"
#include "platform/limits/memorylimit.h"
#include "platform/pictures/helperchild.h"
#include "platform/pictures/imagedecoder.h"
#include "platform/pictures/metafilechannel.h"

namespace {

constexpr char kIconFormat[] = "ico";

QString NotValidText(const QByteArray& format) {
    return format == kIconFormat
               ? MessageText(Message::IconNotValid)
               : MessageText(Message::ImageNotValid, ImageFormatDisplayName(format));
}

// A request that names no format fails as a picture of none would.
[[noreturn]] void NotValid(const QByteArray& format) {
    if (format.isEmpty()) {
        throw EInvalidGraphic(MessageText(Message::UnknownPictureFormat));
    }
    throw EInvalidGraphic(NotValidText(format));
}

// The rest of the device as a descriptor of its own for the helper. A file is opened anew, so
// that the helper's reads move no position of this program's; anything else is copied into a
// memory file. `offset` is where the picture starts in it.
Descriptor SourceOf(QIODevice& device, qint64& offset) {
    if (const auto* file = qobject_cast<const QFile*>(&device); file && file->handle() >= 0) {
        const QByteArray own = "/proc/self/fd/" + QByteArray::number(file->handle());
        Descriptor reopened(::open(own.constData(), O_RDONLY | O_CLOEXEC));
        if (reopened.isOpen()) {
            offset = device.pos();
            return reopened;
        }
    }
    offset = 0;
    Descriptor memory(memfd_create("picture", MFD_CLOEXEC));
    if (!memory.isOpen()) {
        throw EOutOfResources();
    }
    const qint64 start = device.pos();
    if (const auto* buffer = qobject_cast<const QBuffer*>(&device)) {
        const QByteArray& data = buffer->data();
        if (WriteAll(memory.get(), data.constData() + start, data.size() - start) != 0) {
            throw EOutOfResources();
        }
        return memory;
    }
    QByteArray chunk;
    while (!(chunk = device.read(qint64(1) << 20)).isEmpty()) {
        if (WriteAll(memory.get(), chunk.constData(), chunk.size()) != 0) {
            throw EOutOfResources();
        }
    }
    device.seek(start);
    return memory;
}

// Sends the request with the picture's descriptor beside it; the socket is empty between
// requests, so the few bytes never wait.
bool SendRequest(int socket, const ImageRequest& request, int source) {
    iovec part{const_cast<ImageRequest*>(&request), sizeof request};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof source)] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof source);
    std::memcpy(CMSG_DATA(rights), &source, sizeof source);
    const ssize_t sent =
        RetryInterrupted([&] { return ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT); });
    return sent == ssize_t(sizeof request);
}

// The picture that follows a reply of Decoded. A reply that breaks the bound, or describes
// rows other than this build's QImage would make, is no picture.
QImage ReceiveImage(int socket, const ImageReply& reply, qint64 memoryLimit,
                    const QDeadlineTimer& deadline, const QByteArray& format) {
    if (reply.width < 0 || reply.height < 0 || reply.colors < 0 || reply.colors > 256) {
        NotValid(format);
    }
    if (reply.width == 0 || reply.height == 0) {
        if (reply.bytes != 0 || reply.colors != 0) {
            NotValid(format);
        }
        return {};
    }
    if (reply.format <= QImage::Format_Invalid || reply.format >= QImage::NImageFormats ||
        !PixelsFit(reply.bytesPerLine, reply.height, 1, memoryLimit)) {
        NotValid(format);
    }
    QImage image(reply.width, reply.height, QImage::Format(reply.format));
    if (image.isNull()) {
        throw EOutOfResources();
    }
    if (image.bytesPerLine() != reply.bytesPerLine || image.sizeInBytes() != reply.bytes) {
        NotValid(format);
    }
    if (reply.colors > 0) {
        QList<QRgb> colors(reply.colors);
        if (!ReadFully(socket, reinterpret_cast<char*>(colors.data()),
                       qint64(colors.size()) * qint64(sizeof(QRgb)), deadline)) {
            NotValid(format);
        }
        image.setColorTable(colors);
    }
    if (!ReadFully(socket, reinterpret_cast<char*>(image.bits()), image.sizeInBytes(), deadline)) {
        NotValid(format);
    }
    return image;
}

}  // namespace

// A helper at rest between pictures, and the socket it answers on.
class ImageDecoderPool::Helper {
public:
    Helper(const QString& program, qint64 memoryLimit, int cpuSeconds, const QString& failure)
        : socket_(OpenSocket()),
          memoryLimit_(memoryLimit),
          child_(program,
                 {QString::number(memoryLimit), QString::number(cpuSeconds),
                  QLatin1String(kImageServeArgument)},
                 childEnd_.get(), childEnd_.get(), failure) {
        childEnd_.close();  // the socket then ends when the child does
    }

    int socket() const { return socket_.get(); }
    qint64 memoryLimit() const { return memoryLimit_; }

    // Whether the helper waits for a request: it has neither ended nor said anything unasked.
    bool waits() const {
        pollfd ready{socket_.get(), POLLIN, 0};
        return RetryInterrupted([&] { return ::poll(&ready, 1, 0); }) == 0;
    }

private:
    Descriptor OpenSocket() {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            throw EOutOfResources();
        }
        childEnd_ = Descriptor(ends[1]);
        return Descriptor(ends[0]);
    }

    Descriptor childEnd_;
    Descriptor socket_;
    qint64 memoryLimit_;
    HelperChild child_;
};

ImageDecoderPool::ImageDecoderPool(QString helper, ImageChildLimits limits)
    : program_(std::move(helper)), limits_(limits) {}

ImageDecoderPool::~ImageDecoderPool() = default;

int ImageDecoderPool::started() const {
    const std::lock_guard lock(mutex_);
    return started_;
}

std::unique_ptr<ImageDecoderPool::Helper> ImageDecoderPool::take(qint64 memoryLimit,
                                                                 const QByteArray& format) {
    std::vector<std::unique_ptr<Helper>> ended;  // ended outside the lock: it waits for them
    {
        const std::lock_guard lock(mutex_);
        while (!idle_.empty()) {
            std::unique_ptr<Helper> helper = std::move(idle_.back());
            idle_.pop_back();
            if (helper->memoryLimit() >= memoryLimit && helper->waits()) {
                return helper;
            }
            ended.push_back(std::move(helper));
        }
        ++started_;
    }
    return std::make_unique<Helper>(program_, memoryLimit, limits_.cpuSeconds,
                                    NotValidText(format));
}

void ImageDecoderPool::give(std::unique_ptr<Helper> helper) {
    const std::lock_guard lock(mutex_);
    idle_.push_back(std::move(helper));
}

std::unique_ptr<ImageDecoderPool::Helper> ImageDecoderPool::ask(QIODevice& device,
                                                                ImageRequest& request,
                                                                ImageReply& reply,
                                                                const QDeadlineTimer& deadline) {
    const QByteArray format(request.format);
    if (program_.isEmpty()) {
        qWarning("The picture helper %s is missing beside the program", kMetafileHelperName);
        NotValid(format);
    }
    const Descriptor source = SourceOf(device, request.offset);
    std::unique_ptr<Helper> helper = take(request.memoryLimit, format);
    if (!SendRequest(helper->socket(), request, source.get()) ||
        !ReadFully(helper->socket(), reinterpret_cast<char*>(&reply), sizeof reply, deadline) ||
        reply.magic != ImageReply::kMagic) {
        NotValid(format);  // the helper goes with this frame: its state is unknown
    }
    return helper;
}

Picture ImageDecoderPool::decode(QIODevice& device, const QByteArray& format, qint64 memoryLimit) {
    ImageRequest request;
    request.kind = format == kIconFormat ? ImageRequest::Icon : ImageRequest::Bitmap;
    if (format.size() >= qsizetype(sizeof request.format)) {
        NotValid(format);
    }
    std::memcpy(request.format, format.constData(), size_t(format.size()));
    request.memoryLimit = memoryLimit;
    const QDeadlineTimer deadline(qint64(limits_.wallSeconds) * 1000);
    ImageReply reply;
    std::unique_ptr<Helper> helper = ask(device, request, reply, deadline);
    switch (reply.outcome) {
        case ImageReply::Decoded: {
            QImage image = ReceiveImage(helper->socket(), reply, memoryLimit, deadline, format);
            give(std::move(helper));
            if (request.kind == ImageRequest::Icon) {
                return Picture::graphic(Picture::Kind::Icon, std::move(image));
            }
            return image.isNull() ? Picture::emptyBitmap(reply.width, reply.height)
                                  : Picture::bitmap(std::move(image));
        }
        case ImageReply::OutOfResources:
            give(std::move(helper));
            throw EOutOfResources();
        case ImageReply::NotValid:
            give(std::move(helper));
            NotValid(format);
        default:
            NotValid(format);
    }
}

ImageDeclaration ImageDecoderPool::declare(QIODevice& device, qint64 memoryLimit) {
    ImageRequest request;
    request.kind = ImageRequest::Declare;
    request.memoryLimit = memoryLimit;
    const QDeadlineTimer deadline(qint64(limits_.wallSeconds) * 1000);
    ImageReply reply;
    try {
        std::unique_ptr<Helper> helper = ask(device, request, reply, deadline);
        if (reply.outcome != ImageReply::Declared || reply.width < 0 || reply.height < 0 ||
            reply.format <= 0 || reply.bytes < 0) {
            return {};  // the load says what is wrong
        }
        give(std::move(helper));
    } catch (const EInvalidGraphic&) {
        return {};
    }
    return {QSize(reply.width, reply.height), reply.format, reply.bytes};
}

ImageDecoderPool& ImageDecoders() {
    // Never destroyed: at the program's end its helpers see their sockets end, and end.
    static auto* const pool = new ImageDecoderPool();
    return *pool;
}
