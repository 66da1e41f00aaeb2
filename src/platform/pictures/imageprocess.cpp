#include "platform/pictures/imageprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/errors/exceptions.h"
#include "platform/files/posix.h"
#include "platform/limits/memorylimit.h"
#include "platform/pictures/helperchild.h"
#include "platform/pictures/helpersocket.h"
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
    // Into one buffer of its own: read(size) would make a new one for each chunk.
    std::array<char, 64 * 1024> chunk;
    for (qint64 n; (n = device.read(chunk.data(), qint64(chunk.size()))) > 0;) {
        if (WriteAll(memory.get(), chunk.data(), n) != 0) {
            throw EOutOfResources();
        }
    }
    device.seek(start);
    return memory;
}

// A row's bytes as QImage lays them out: whole 32-bit words.
qint64 RowBytes(qint64 width, QImage::Format format) {
    return (width * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32 * 4;
}

// Unmaps the pixels with their image.
struct Mapping {
    void* start;
    size_t length;
};

void Unmap(void* info) {
    const auto* mapping = static_cast<Mapping*>(info);
    ::munmap(mapping->start, mapping->length);
    delete mapping;
}

// A picture of at most this many bytes is read from its memory file rather than mapped: a
// mapping's changes cost more than the copy, most of all with several threads.
constexpr size_t kCopiedPixelBytes = 64 * 1024;

// The picture of the memory file `pixels`, as ReceiveImage gives it, read into a picture of
// its own; the file is `colorBytes` of colours and then the rows.
QImage CopiedImage(const Descriptor& pixels, const ImageReply& reply, qint64 colorBytes,
                   const QByteArray& format) {
    QImage image(reply.width, reply.height, QImage::Format(reply.format));
    if (image.isNull()) {
        throw EOutOfResources();
    }
    if (image.bytesPerLine() != reply.bytesPerLine || image.sizeInBytes() != reply.bytes) {
        NotValid(format);
    }
    QList<QRgb> colors(reply.colors);
    const auto readAt = [&](void* to, qint64 size, qint64 offset) {
        if (ReadAllAt(pixels.get(), offset, static_cast<char*>(to), size) != size) {
            NotValid(format);
        }
    };
    readAt(colors.data(), colorBytes, 0);
    readAt(image.bits(), reply.bytes, colorBytes);
    if (reply.colors > 0) {
        image.setColorTable(colors);
    }
    return image;
}

// The picture of a reply of Decoded, from the memory file that came beside it: mapped as it is,
// once it is sealed against change and is exactly as long as the reply says. A reply that
// breaks the bound, or describes rows other than this build's QImage would make, is no
// picture.
QImage ReceiveImage(const Descriptor& pixels, const ImageReply& reply, qint64 memoryLimit,
                    const QByteArray& format) {
    if (reply.width < 0 || reply.height < 0 || reply.colors < 0 || reply.colors > 256) {
        NotValid(format);
    }
    if (reply.width == 0 || reply.height == 0) {
        if (reply.bytes != 0 || reply.colors != 0 || pixels.isOpen()) {
            NotValid(format);
        }
        return {};
    }
    if (reply.format <= QImage::Format_Invalid || reply.format >= QImage::NImageFormats ||
        !PixelsFit(reply.bytesPerLine, reply.height, 1, memoryLimit) ||
        reply.bytesPerLine != RowBytes(reply.width, QImage::Format(reply.format)) ||
        reply.bytes != reply.bytesPerLine * reply.height) {
        NotValid(format);
    }
    const qint64 colorBytes = qint64(reply.colors) * qint64(sizeof(QRgb));
    const int seals = pixels.isOpen() ? fcntl(pixels.get(), F_GET_SEALS) : -1;
    struct stat status {};
    if (seals < 0 || (seals & (F_SEAL_SHRINK | F_SEAL_WRITE)) != (F_SEAL_SHRINK | F_SEAL_WRITE) ||
        fstat(pixels.get(), &status) != 0 || status.st_size != colorBytes + reply.bytes) {
        NotValid(format);
    }
    const size_t length = size_t(status.st_size);
    if (length <= kCopiedPixelBytes) {
        return CopiedImage(pixels, reply, colorBytes, format);
    }
    // Mapped whole at once, read-only, then writable page by page as a private copy: a fault
    // for every page read would cost more than the decoding saved.
    void* start = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, pixels.get(), 0);
    if (start == MAP_FAILED) {
        throw EOutOfResources();
    }
    if (::mprotect(start, length, PROT_READ | PROT_WRITE) != 0) {
        ::munmap(start, length);
        throw EOutOfResources();
    }
    auto* mapping = new Mapping{start, length};
    QImage image(static_cast<uchar*>(start) + colorBytes, reply.width, reply.height,
                 reply.bytesPerLine, QImage::Format(reply.format), Unmap, mapping);
    if (image.isNull()) {
        Unmap(mapping);
        throw EOutOfResources();
    }
    if (reply.colors > 0) {
        const auto* colors = static_cast<const QRgb*>(start);
        image.setColorTable(QList<QRgb>(colors, colors + reply.colors));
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
    bool killed(const QDeadlineTimer& deadline) { return child_.killed(deadline); }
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

// A load of a small picture, for the life of its frame: counted from when take() gives it a
// helper until that helper is at rest or gone.
class ImageDecoderPool::SmallLoad {
public:
    explicit SmallLoad(ImageDecoderPool& pool) : pool_(pool) {}
    ~SmallLoad() {
        if (counted_) {
            {
                const std::lock_guard lock(pool_.mutex_);
                --pool_.smallLoads_;
            }
            pool_.rested_.notify_all();
        }
    }
    SmallLoad(const SmallLoad&) = delete;
    SmallLoad& operator=(const SmallLoad&) = delete;

private:
    friend class ImageDecoderPool;
    ImageDecoderPool& pool_;
    bool counted_ = false;
};

std::unique_ptr<ImageDecoderPool::Helper> ImageDecoderPool::take(qint64 memoryLimit,
                                                                 const QByteArray& format,
                                                                 SmallLoad* small) {
    std::vector<std::unique_ptr<Helper>> ended;  // ended outside the lock: it waits for them
    {
        std::unique_lock lock(mutex_);
        if (small != nullptr) {
            rested_.wait_for(lock, std::chrono::milliseconds(limits_.shareMilliseconds), [&] {
                return !idle_.empty() || (smallLoads_ == 0 && preparing_ == 0);
            });
            ++smallLoads_;
            small->counted_ = true;
        }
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

void ImageDecoderPool::prepare(qint64 memoryLimit) {
    if (program_.isEmpty()) {
        return;  // the load says that it is missing
    }
    {
        const std::lock_guard lock(mutex_);
        if (!idle_.empty() || smallLoads_ > 0 || preparing_ > 0) {
            return;  // that one serves this load too
        }
        ++preparing_;
        ++started_;
    }
    std::unique_ptr<Helper> helper;
    try {
        helper = std::make_unique<Helper>(program_, memoryLimit, limits_.cpuSeconds, QString());
    } catch (const Exception&) {
        // The load starts one itself, and says what failed.
    }
    {
        const std::lock_guard lock(mutex_);
        --preparing_;
        if (helper) {
            idle_.push_back(std::move(helper));
        }
    }
    rested_.notify_all();
}

void ImageDecoderPool::give(std::unique_ptr<Helper> helper) {
    {
        const std::lock_guard lock(mutex_);
        idle_.push_back(std::move(helper));
    }
    rested_.notify_one();
}

std::unique_ptr<ImageDecoderPool::Helper> ImageDecoderPool::ask(QIODevice& device,
                                                                ImageRequest& request,
                                                                ImageReply& reply,
                                                                Descriptor& pixels,
                                                                SmallLoad* small) {
    const QByteArray format(request.format);
    if (program_.isEmpty()) {
        qWarning("The picture helper %s is missing beside the program", kMetafileHelperName);
        NotValid(format);
    }
    const Descriptor source = SourceOf(device, request.offset);
    std::unique_ptr<Helper> helper = take(request.memoryLimit, format, small);
    const QDeadlineTimer deadline(qint64(limits_.wallSeconds) * 1000);
    if (!SendWithDescriptor(helper->socket(), &request, sizeof request, source.get()) ||
        !ReceiveWithDescriptor(helper->socket(), &reply, sizeof reply, pixels, deadline) ||
        reply.magic != ImageReply::kMagic) {
        // The helper goes with this frame, as its state is unknown. Killed by the system, it
        // found no memory (a control group's limit).
        if (helper->killed(QDeadlineTimer(1000))) {
            throw EOutOfResources();
        }
        NotValid(format);
    }
    return helper;
}

Picture ImageDecoderPool::decode(QIODevice& device, const QByteArray& format, qint64 memoryLimit) {
    return *decodeWithin(device, format, memoryLimit, 0);
}

std::optional<Picture> ImageDecoderPool::decodeWithin(QIODevice& device, const QByteArray& format,
                                                      qint64 memoryLimit, qint64 bound) {
    ImageRequest request;
    request.kind = format == kIconFormat ? ImageRequest::Icon : ImageRequest::Bitmap;
    if (format.size() >= qsizetype(sizeof request.format)) {
        NotValid(format);
    }
    std::memcpy(request.format, format.constData(), size_t(format.size()));
    request.memoryLimit = memoryLimit;
    request.decodeBound = request.kind == ImageRequest::Bitmap ? std::max<qint64>(bound, 0) : 0;
    SmallLoad small(*this);  // outlives the helper: at rest or gone before it lets others go on
    ImageReply reply;
    Descriptor pixels;
    std::unique_ptr<Helper> helper =
        ask(device, request, reply, pixels, request.decodeBound > 0 ? &small : nullptr);
    // A helper goes back to rest only after an answer that holds: otherwise it goes with
    // this frame, as its state is unknown.
    switch (reply.outcome) {
        case ImageReply::Decoded: {
            QImage image = ReceiveImage(pixels, reply, memoryLimit, format);
            give(std::move(helper));
            if (request.kind == ImageRequest::Icon) {
                return Picture::graphic(Picture::Kind::Icon, std::move(image));
            }
            return image.isNull() ? Picture::emptyBitmap(reply.width, reply.height)
                                  : Picture::bitmap(std::move(image));
        }
        case ImageReply::Declared:
            if (request.decodeBound == 0 || pixels.isOpen()) {
                NotValid(format);
            }
            give(std::move(helper));
            return std::nullopt;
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
    ImageReply reply;
    try {
        Descriptor pixels;
        std::unique_ptr<Helper> helper = ask(device, request, reply, pixels);
        const bool holds =
            !pixels.isOpen() && (reply.outcome == ImageReply::NotValid ||
                                 (reply.outcome == ImageReply::Declared && reply.format > 0 &&
                                  reply.bytes >= 0 && reply.width >= -1 && reply.height >= -1));
        if (!holds) {
            return {};  // the helper goes with this frame; the load says what is wrong
        }
        give(std::move(helper));
        if (reply.outcome == ImageReply::NotValid) {
            return {};
        }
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
