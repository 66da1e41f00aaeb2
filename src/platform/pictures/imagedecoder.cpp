#include "platform/pictures/imagedecoder.h"

#include <QIODevice>
#include <QImageReader>
#include <algorithm>
#include <climits>
#include <mutex>
#include <new>
#include <utility>

#include "platform/errors/exceptions.h"
#include "platform/limits/memorylimit.h"
#include "platform/pictures/imagechecks.h"
#include "platform/pictures/readerwarnings.h"

namespace {

// A TGA file ends with this footer, NUL included, in the only version Qt's reader takes. The
// format has no signature at its start: without this, the icon reader claims TGA files (their
// first bytes pass as a cursor's).
constexpr char kTgaFooterSignature[] = "TRUEVISION-XFILE.";
constexpr qint64 kTgaFooterSignatureSize = sizeof kTgaFooterSignature;  // 18
constexpr qint64 kTgaHeaderSize = 18;

bool EndsAsTga(QIODevice& device) {
    const qint64 start = device.pos();
    const qint64 at = device.size() - kTgaFooterSignatureSize;
    if (at < start + kTgaHeaderSize || !device.seek(at)) {
        device.seek(start);
        return false;
    }
    const QByteArray tail = device.read(kTgaFooterSignatureSize);
    device.seek(start);
    return tail == QByteArrayView(kTgaFooterSignature, kTgaFooterSignatureSize);
}

// The layouts that are kept as the reader gives them, which the conversion reads directly:
// ARGB32 for pictures with alpha, the others for those without (an indexed picture's alpha, in
// its colour table, is looked at once it is read).
bool KeptAsRead(QImage::Format format) {
    switch (format) {
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
        case QImage::Format_Indexed8:
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
            return true;
        default:
            return false;
    }
}

QImage::Format KeptFormat(const QImage& image) {
    if (image.hasAlphaChannel()) {
        return QImage::Format_ARGB32;  // straight: the colour stays beside its alpha
    }
    return KeptAsRead(image.format()) ? image.format() : QImage::Format_RGB32;
}

// Whether the picture that the file declares, as read and then in its kept layout, fits.
// An indexed picture may yet turn into 32 bits (alpha in its colour table): counted so.
bool DeclaredFits(QSize size, QImage::Format format, qint64 memoryLimit) {
    const qint64 depth =
        format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 width = size.width();
    // An image keeps a row's bytes in int.
    if (width * std::max<qint64>(depth, 32) + 31 > INT_MAX) {
        return false;
    }
    const bool turns = format == QImage::Format_Indexed8 ||
                       (format != QImage::Format_Invalid && !KeptAsRead(format));
    const qint64 rowBytes = (width * depth + 31) / 32 * 4 + (turns ? 4 * width : 0);
    return PixelsFit(rowBytes, size.height(), 1, memoryLimit);
}

}  // namespace

void LetImageReadersTake(qint64 memoryLimit) {
    const int megabytes = int(std::clamp<qint64>(memoryLimit >> 20, 1, INT_MAX));
    static std::mutex setting;
    const std::lock_guard lock(setting);
    if (QImageReader::allocationLimit() != megabytes) {
        QImageReader::setAllocationLimit(megabytes);
    }
}

QByteArray ImageFormatOf(QIODevice& device) {
    if (EndsAsTga(device)) {
        return QByteArrayLiteral("tga");
    }
    const qint64 start = device.pos();
    const ReaderWarnings dropped;  // what a reader says of content that is not its format
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.canRead() ? reader.format() : QByteArray();
    device.seek(start);
    return format;
}

Picture DecodeImage(QIODevice& device, const QByteArray& format, qint64 memoryLimit) {
    LetImageReadersTake(memoryLimit);
    const auto notValid = [&] {
        return EInvalidGraphic(MessageText(Message::ImageNotValid, ImageFormatDisplayName(format)));
    };
    const ReaderWarnings warnings;
    const qint64 start = device.pos();
    if (!PngChunksFit(device, start)) {
        throw notValid();
    }
    QImageReader reader(&device, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    // Only the header is read so far: a picture too large is refused before its pixels are.
    const QSize size = reader.size();
    const qint64 decoding = ImageDecoderBytes(device, start, format, size);
    if (size.isValid() && (decoding > memoryLimit ||
                           !DeclaredFits(size, reader.imageFormat(), memoryLimit - decoding))) {
        throw EOutOfResources();
    }
    const QSize canvas = ImageCanvasSize(device, start, format);
    if (canvas.isValid() && !DeclaredFits(canvas, QImage::Format_Invalid, memoryLimit)) {
        throw EOutOfResources();
    }
    if (!ImageDataIsSound(device, start, format, size)) {
        throw notValid();
    }
    try {
        QImage image;
        if (!reader.read(&image) || warnings.reportDamage()) {
            throw notValid();
        }
        const QImage::Format kept = KeptFormat(image);
        if (image.format() != kept) {
            image.convertTo(kept);
            if (image.format() != kept) {  // no storage for the converted pixels
                throw EOutOfResources();
            }
        }
        return Picture::bitmap(std::move(image));
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    }
}

qint64 DeclaredBytesPerPixel(const ImageDeclaration& declared) {
    return std::max(4, (declared.bitsPerPixel + 7) / 8);
}

qint64 DecodingBytes(const ImageDeclaration& declared, qint64 limit) {
    const QSize size = declared.size;
    const qint64 perPixel = DeclaredBytesPerPixel(declared);
    if (!size.isValid() || !PixelsFit(size.width(), size.height(), perPixel, limit)) {
        return limit + 1;
    }
    const qint64 picture = qint64(size.width()) * size.height() * perPixel;
    const qint64 beside = std::max(picture, declared.decoderBytes);
    return beside > limit - picture ? limit + 1 : picture + beside;
}

ImageDeclaration DeclareImage(QIODevice& device, const QByteArray& format) {
    const qint64 start = device.pos();
    if (!PngChunksFit(device, start)) {
        return {};  // the load says what is wrong with the file
    }
    const ReaderWarnings dropped;  // the load says what is wrong with the file, once
    QImageReader reader(&device, format);
    if (format.isEmpty()) {
        reader.setDecideFormatFromContent(true);
    } else {
        reader.setAutoDetectImageFormat(false);
    }
    ImageDeclaration declared;
    const QSize size = reader.size();
    if (size.isValid()) {
        declared.size = size.expandedTo(ImageCanvasSize(device, start, reader.format()));
        const QImage::Format format = reader.imageFormat();
        if (format != QImage::Format_Invalid) {
            declared.bitsPerPixel = QImage::toPixelFormat(format).bitsPerPixel();
        }
        declared.decoderBytes = ImageDecoderBytes(device, start, reader.format(), size);
    }
    device.seek(start);
    return declared;
}

QString ImageFormatDisplayName(const QByteArray& format) {
    if (format == "webp") {
        return QStringLiteral("WebP");
    }
    return QString::fromLatin1(format).toUpper();
}
