#include "platform/pictures/imagechecks.h"

#include <QIODevice>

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
                return descriptor.size() == 9 &&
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

}  // namespace

bool ImageDataIsWhole(QIODevice& device, qint64 start, const QByteArray& format, QSize size) {
    const KeepPosition keep(device);
    if (!device.seek(start)) {
        return false;
    }
    if (format == "gif") {
        return GifIsWhole(device);
    }
    if (format == "xbm" && size.isValid()) {
        return XbmIsWhole(device, size);
    }
    return true;
}
