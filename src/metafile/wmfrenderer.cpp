#include "metafile/wmfrenderer.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <QtEndian>
#include <limits>

#include "platform/errors/exceptions.h"
#include "platform/limits/memorylimit.h"

namespace {

constexpr double kPixelsPerInch = 96;
constexpr quint32 kPlaceableKey = 0x9AC6CDD7;

[[noreturn]] void NotValid() {
    throw EInvalidGraphic(MessageText(Message::MetafileNotValid));
}

// A placeable header, or a plain one (in memory or on disk, 9 words long), whose largest record
// fits in the file: libwmf allocates a buffer of that size. Anything else is refused before
// libwmf sets up its fonts, which takes milliseconds.
bool HasWmfHeader(const QByteArray& data) {
    constexpr qsizetype kPlaceableSize = 22;
    constexpr qsizetype kHeaderSize = 18;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    qsizetype header = 0;
    if (data.size() >= 4 && qFromLittleEndian<quint32>(bytes) == kPlaceableKey) {
        header = kPlaceableSize;
    }
    if (data.size() < header + kHeaderSize) {
        return false;
    }
    const quint16 type = qFromLittleEndian<quint16>(bytes + header);
    const quint16 headerWords = qFromLittleEndian<quint16>(bytes + header + 2);
    const quint32 largestRecordWords = qFromLittleEndian<quint32>(bytes + header + 12);
    return (type == 1 || type == 2) && headerWords == kHeaderSize / 2 &&
           qint64(largestRecordWords) * 2 <= data.size();
}

// Whether gd, which libwmf draws into, can allocate a canvas of the size: it counts pixels
// and row bytes in int. libwmf goes on drawing into the canvas that gd refused.
bool GdHolds(QSize size) {
    constexpr qint64 kMax = std::numeric_limits<int>::max();
    return qint64(size.width()) * size.height() <= kMax && qint64(size.width()) * 4 <= kMax &&
           qint64(size.height()) * qint64(sizeof(int*)) <= kMax;
}

// libwmf hands over its drawing as a gd image that nothing can free; as PNG written to our
// own buffer it is released with the instance.
struct PngSink {
    QByteArray bytes;
    bool failed = false;

    static int Write(void* context, char* buffer, int length) {
        auto* sink = static_cast<PngSink*>(context);
        try {
            sink->bytes.append(buffer, length);
            return length;
        } catch (...) {  // nothing may unwind through libwmf
            sink->failed = true;
            return 0;
        }
    }
};

// One libwmf instance, released with everything it allocated.
class WmfPlayer {
public:
    WmfPlayer() {
        wmfAPI_Options options{};
        options.function = wmf_gd_function;
        const unsigned long flags =
            WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        Check(wmf_api_create(&api_, flags, &options));
    }
    ~WmfPlayer() {
        if (opened_) {
            wmf_mem_close(api_);
        }
        wmf_api_destroy(api_);
    }
    WmfPlayer(const WmfPlayer&) = delete;
    WmfPlayer& operator=(const WmfPlayer&) = delete;

    void open(QByteArray& data) {
        Check(wmf_mem_open(api_, reinterpret_cast<unsigned char*>(data.data()), data.size()));
        opened_ = true;
        Check(wmf_scan(api_, 0, &bbox_));
    }

    QSize size() {
        unsigned int width = 0;
        unsigned int height = 0;
        Check(wmf_display_size(api_, &width, &height, kPixelsPerInch, kPixelsPerInch));
        if (width > unsigned(std::numeric_limits<int>::max()) ||
            height > unsigned(std::numeric_limits<int>::max())) {
            throw EOutOfResources();
        }
        return QSize(int(width), int(height));
    }

    void play(QSize size, PngSink& sink) {
        wmf_gd_t* device = WMF_GD_GetData(api_);
        device->type = wmf_gd_png;
        device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
        device->sink.context = &sink;
        device->sink.function = &PngSink::Write;
        device->bbox = bbox_;
        device->width = unsigned(size.width());
        device->height = unsigned(size.height());
        Check(wmf_play(api_, 0, &bbox_));
    }

private:
    static void Check(wmf_error_t error) {
        if (error == wmf_E_InsMem) {
            throw EOutOfResources();
        }
        if (error != wmf_E_None) {
            NotValid();
        }
    }

    wmfAPI* api_ = nullptr;
    bool opened_ = false;
    wmfD_Rect bbox_{};
};

}  // namespace

QImage RenderWmf(QByteArray& data, qint64 memoryLimit) {
    if (!HasWmfHeader(data)) {
        NotValid();
    }
    PngSink png;
    {
        WmfPlayer player;
        player.open(data);
        const QSize size = player.size();
        if (size.isEmpty()) {
            return {};
        }
        if (!PixelsFit(size.width(), size.height(), 4, memoryLimit) || !GdHolds(size)) {
            throw EOutOfResources();
        }
        player.play(size, png);
    }
    if (png.failed) {
        throw EOutOfResources();
    }
    QImage image;
    if (!image.loadFromData(png.bytes, "png")) {
        NotValid();
    }
    return image;
}
