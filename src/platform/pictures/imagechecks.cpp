#include "platform/pictures/imagechecks.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "platform/files/posix.h"

namespace {

// Puts the device back where a check found it, whatever the check reads.
class KeepPosition {
public:
    explicit KeepPosition(QIODevice& device) : device_(device), start_(device.pos()) {}
    ~KeepPosition() { device_.seek(start_); }
    KeepPosition(const KeepPosition&) = delete;
    KeepPosition& operator=(const KeepPosition&) = delete;

private:
    QIODevice& device_;
    qint64 start_;
};

// Reads `count` bytes past, or says the data ended first.
bool Skip(QIODevice& device, qint64 count) {
    return count == 0 || device.skip(count) == count;
}

int Byte(QIODevice& device) {
    char c;
    return device.getChar(&c) ? int(quint8(c)) : -1;
}

// A colour table of 2^(n+1) entries follows when the flags' top bit is set.
qint64 ColorTableBytes(int flags) {
    return flags & 0x80 ? 3 << ((flags & 7) + 1) : 0;
}

// Data sub-blocks, each a length byte and that many bytes, up to the empty one.
bool SkipSubBlocks(QIODevice& device) {
    for (;;) {
        const int length = Byte(device);
        if (length <= 0) {
            return length == 0;
        }
        if (!Skip(device, length)) {
            return false;
        }
    }
}

// Whether the first image reaches far enough into the logical screen, which Qt's reader draws
// it on: the rest is background that the file does not hold.
bool GifImageFillsScreen(const QByteArray& header, const QByteArray& descriptor) {
    const auto word = [](const QByteArray& bytes, int at) {
        return qint64(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
    };
    const qint64 screen = word(header, 6) * word(header, 8);
    const qint64 reach =
        (word(descriptor, 0) + word(descriptor, 4)) * (word(descriptor, 2) + word(descriptor, 6));
    return screen <= kMostGifScreenPerImage * std::max<qint64>(reach, 1);
}

// Header, logical screen, colour table, extensions, then the first image: its descriptor,
// colour table, code size and data blocks up to their end. A file without an image, or with
// a block of no known kind, is the reader's to judge.
bool GifIsWhole(QIODevice& device) {
    constexpr qint64 kHeader = 6 + 7;  // "GIF89a", the logical screen's descriptor
    const QByteArray header = device.read(kHeader);
    if (header.size() < kHeader || !Skip(device, ColorTableBytes(quint8(header[10])))) {
        return false;
    }
    for (;;) {
        switch (Byte(device)) {
            case 0x21:  // an extension: its label, then its blocks
                if (Byte(device) < 0 || !SkipSubBlocks(device)) {
                    return false;
                }
                break;
            case 0x2C: {  // the image: position and size (8 bytes), flags
                const QByteArray descriptor = device.read(9);
                return descriptor.size() == 9 && GifImageFillsScreen(header, descriptor) &&
                       Skip(device, ColorTableBytes(quint8(descriptor[8])) + 1) &&
                       SkipSubBlocks(device);
            }
            case -1:
                return false;
            default:
                return true;
        }
    }
}

// The pixel bytes after the "{" as Qt's reader takes them, each "0x" and two hex digits.
bool XbmIsWhole(QIODevice& device, QSize size) {
    const qint64 needed = qint64((size.width() + 7) / 8) * size.height();
    qint64 found = 0;
    bool inData = false;
    char last = 0;
    constexpr qint64 kChunk = 1 << 16;
    while (found < needed) {
        const QByteArray chunk = device.read(kChunk);
        if (chunk.isEmpty()) {
            return false;
        }
        for (const char c : chunk) {
            if (!inData) {
                inData = c == '{';
            } else if (last == '0' && c == 'x') {  // Qt's reader looks for "0x" only
                ++found;
            }
            last = c;
        }
    }
    return true;
}

// Walks a JPEG file's markers chunk by chunk, segments by their lengths and each scan's data
// to the next marker, counting the scans.
class JpegScanCounter {
public:
    // Takes the next bytes; false once the walk is over: at the picture's end, past the bound,
    // or at bytes that are no JPEG (the reader's to judge).
    bool take(const QByteArray& bytes) {
        const auto* p = reinterpret_cast<const quint8*>(bytes.constData());
        const qint64 n = bytes.size();
        for (qint64 i = 0; i < n; ++i) {
            if (!step(p, n, i)) {
                return false;
            }
        }
        return true;
    }

    bool withinBound() const { return scans_ <= kMostJpegScans; }

private:
    enum class State { Prefix, Marker, Length1, Length2, Segment, Entropy, EntropyFF };

    // One byte, p[i]; a run of segment or scan data at once, leaving i on its last byte.
    bool step(const quint8* p, qint64 n, qint64& i) {
        const quint8 b = p[i];
        switch (state_) {
            case State::Prefix:
                state_ = State::Marker;
                return b == 0xFF;
            case State::EntropyFF:
                if (b == 0x00 || (b >= 0xD0 && b <= 0xD7)) {  // stuffed 0xFF, or a restart
                    state_ = State::Entropy;
                    return true;
                }
                [[fallthrough]];
            case State::Marker:
                return marker(b);
            case State::Length1:
                length_ = b << 8;
                state_ = State::Length2;
                return true;
            case State::Length2:
                length_ |= b;
                remaining_ = length_ - 2;
                state_ = State::Segment;
                return length_ >= 2 && (remaining_ > 0 || segmentEnded());
            case State::Segment: {
                const qint64 run = std::min(remaining_, n - i);
                i += run - 1;
                remaining_ -= run;
                return remaining_ > 0 || segmentEnded();
            }
            case State::Entropy: {
                const void* ff = std::memchr(p + i, 0xFF, std::size_t(n - i));
                i = ff ? static_cast<const quint8*>(ff) - p : n - 1;
                state_ = ff ? State::EntropyFF : State::Entropy;
                return true;
            }
        }
        return false;
    }

    bool marker(quint8 code) {
        constexpr quint8 kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kTem = 0x01;
        if (code == 0xFF) {  // a fill byte before the code
            state_ = State::Marker;
            return true;
        }
        if (code == kEoi) {
            return false;
        }
        sos_ = code == kSos;
        const bool alone = code == kSoi || code == kTem || (code >= 0xD0 && code <= 0xD7);
        state_ = alone ? State::Prefix : State::Length1;
        return true;
    }

    bool segmentEnded() {
        if (!sos_) {
            state_ = State::Prefix;
            return true;
        }
        state_ = State::Entropy;
        return ++scans_ <= kMostJpegScans;
    }

    State state_ = State::Prefix;
    int length_ = 0;
    qint64 remaining_ = 0;
    bool sos_ = false;
    int scans_ = 0;
};

bool JpegScansWithinBound(QIODevice& device) {
    JpegScanCounter counter;
    constexpr qint64 kChunk = 1 << 16;
    for (QByteArray chunk = device.read(kChunk); !chunk.isEmpty(); chunk = device.read(kChunk)) {
        if (!counter.take(chunk)) {
            break;
        }
    }
    return counter.withinBound();
}

// The components of a progressive JPEG's frame (1 to 4), from its SOF segment; 0 for a
// sequential one or where no frame header is found before the first scan.
int ProgressiveComponents(QIODevice& device) {
    if (Byte(device) != 0xFF || Byte(device) != 0xD8) {
        return 0;
    }
    for (;;) {
        int marker = Byte(device);
        while (marker == 0xFF) {
            marker = Byte(device);
        }
        const QByteArray length = device.read(2);
        if (marker < 0 || marker == 0xDA || length.size() < 2) {
            return 0;
        }
        const int bytes = quint8(length[0]) << 8 | quint8(length[1]);
        const bool progressive =
            marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        if (progressive) {
            const QByteArray frame = device.read(6);  // precision, height, width, components
            return frame.size() == 6 ? std::clamp(int(quint8(frame[5])), 1, 4) : 0;
        }
        if (bytes < 2 || !Skip(device, bytes - 2) || Byte(device) != 0xFF) {
            return 0;
        }
    }
}

}  // namespace

qint64 ImageDecoderBytes(QIODevice& device, qint64 start, const QByteArray& format, QSize size) {
    if (format != "jpeg" || !size.isValid()) {
        return 0;
    }
    const KeepPosition keep(device);
    const int components = device.seek(start) ? ProgressiveComponents(device) : 0;
    return qint64(size.width()) * size.height() * components * 2;
}

bool ImageDataIsSound(QIODevice& device, qint64 start, const QByteArray& format, QSize size) {
    const KeepPosition keep(device);
    if (!device.seek(start)) {
        return false;
    }
    if (format == "gif") {
        return GifIsWhole(device);
    }
    if (format == "jpeg") {
        return JpegScansWithinBound(device);
    }
    if (format == "xbm" && size.isValid()) {
        return XbmIsWhole(device, size);
    }
    return true;
}

bool PngChunksFit(QIODevice& device, qint64 start) {
    if (device.isSequential()) {
        return true;
    }
    const KeepPosition keep(device);
    // A file's chunk heads are read at their places from its descriptor: through the device
    // each hop over the picture data would read a buffer's worth of it.
    const auto* file = qobject_cast<const QFile*>(&device);
    const int fd = file != nullptr ? file->handle() : -1;
    const auto bytesAt = [&](qint64 at, qint64 count) {
        if (fd < 0) {
            return device.seek(at) ? device.read(count) : QByteArray();
        }
        QByteArray bytes(count, Qt::Uninitialized);
        bytes.truncate(std::max<qint64>(ReadAllAt(fd, at, bytes.data(), count), 0));
        return bytes;
    };
    static constexpr char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    if (bytesAt(start, 8) != QByteArrayView(kSignature, 8)) {
        return true;
    }
    // Each chunk: its length (big-endian, at most 2^31 - 1), its type, its data, a checksum.
    const qint64 end = device.size();
    for (qint64 at = start + 8;;) {
        const QByteArray head = bytesAt(at, 8);
        if (head.size() < 8) {
            return true;  // libpng finds a file cut between chunks itself
        }
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        if (length > 0x7FFFFFFFu || at + 8 + length > end) {
            return false;
        }
        if (head.endsWith("IEND")) {
            return true;
        }
        at += 12 + qint64(length);
    }
}

QSize ImageCanvasSize(QIODevice& device, qint64 start, const QByteArray& format) {
    if (format != "gif") {
        return {};
    }
    const KeepPosition keep(device);
    const QByteArray header = device.seek(start) ? device.read(10) : QByteArray();
    if (header.size() < 10) {
        return {};
    }
    const auto word = [&](int at) { return quint8(header[at]) | quint8(header[at + 1]) << 8; };
    return {word(6), word(8)};
}
