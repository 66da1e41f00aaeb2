#include "metafile/imageserver.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QList>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "metafile/childlimits.h"
#include "metafile/failedanswer.h"
#include "platform/errors/exceptions.h"
#include "platform/files/posix.h"
#include "platform/pictures/helpersocket.h"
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
    if (!ReceiveWithDescriptor(STDIN_FILENO, &request, sizeof request, file,
                               QDeadlineTimer(QDeadlineTimer::Forever)) ||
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
            if (request.decodeBound > 0) {
                const ImageDeclaration declared = DeclareImage(file, QByteArray(request.format));
                if (DecodingBytes(declared, request.decodeBound) > request.decodeBound) {
                    return Declared(declared);
                }
            }
            return Decoded(DecodeImage(file, QByteArray(request.format), memoryLimit), image);
    }
}

// Serves the request; `image` is what goes back.
ImageReply Answer(const ImageRequest& request, int fd, qint64 memoryLimit, QImage& image) {
    return AnswerOrFailure<ImageReply>([&] {
        const std::unique_ptr<QIODevice> source = Source(fd, request.offset);
        return Serve(request, *source, std::min(request.memoryLimit, memoryLimit), image);
    });
}

// The colour table and the pixels in a sealed memory file: one message however large the
// picture, which the program maps as it is.
Descriptor PixelFile(const QImage& image) {
    Descriptor memory(memfd_create("pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    const QList<QRgb> colors = image.colorTable();
    if (!memory.isOpen() ||
        WriteAll(memory.get(), reinterpret_cast<const char*>(colors.constData()),
                 qint64(colors.size()) * qint64(sizeof(QRgb))) != 0 ||
        WriteAll(memory.get(), reinterpret_cast<const char*>(image.constBits()),
                 image.sizeInBytes()) != 0 ||
        fcntl(memory.get(), F_ADD_SEALS,
              F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        return Descriptor();
    }
    return memory;
}

bool SendPicture(ImageReply reply, const QImage& image) {
    Descriptor pixels;
    if (reply.outcome == ImageReply::Decoded && !image.isNull()) {
        pixels = PixelFile(image);
        if (!pixels.isOpen()) {
            reply = ImageReply();
            reply.outcome = ImageReply::OutOfResources;
        }
    }
    return SendWithDescriptor(STDOUT_FILENO, &reply, sizeof reply, pixels.get());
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
        file.close();
        if (!SendPicture(reply, image)) {
            return kBrokenChannel;
        }
    }
}
