// Feeds any bytes to the picture decoders of every kind, and to the converter's loader that
// picks one by the content, from a file and from a stream. Each must give a picture or one of
// the program's errors: no crash, no sanitizer report, no hang, no runaway memory. A bitmap's
// rows read one at a time must be the picture's. Metafiles are drawn, and other formats
// decoded, as the programs do it, by the confined helper in a child process: the metafile
// libraries crash on files that are known (the corpus holds some), and a crash there fails
// the load, not the program. The readers that the helper runs are also run here, in this
// process, so that a fault of theirs is a finding.
#include <sys/mman.h>
#include <unistd.h>

#include <QBuffer>
#include <QGuiApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "output/calcvarsreader.h"
#include "platform/errors/exceptions.h"
#include "platform/pictures/anypicture.h"
#include "platform/pictures/bmpheader.h"
#include "platform/pictures/bmprowreader.h"
#include "platform/pictures/icondecoder.h"
#include "platform/pictures/imagedecoder.h"
#include "platform/pictures/pictureloader.h"

namespace {

// Far below libFuzzer's own memory limit, so that exceeding it is a finding.
constexpr qint64 kMemoryLimit = qint64(64) << 20;

void Ignore(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fputs(qPrintable(message), stderr);
        std::abort();
    }
}

// The rows of a decoded bitmap once more, a row a call: the same as the picture's; and the
// rows as stored, where the reader gives them so, of the same colours.
void CheckRowByRow(const QByteArray& bytes, const QImage& image) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const BmpHeader header = ReadBmpHeader(buffer);
    const size_t rowBytes = size_t(image.width()) * (image.depth() / 8);
    std::vector<uchar> row(rowBytes);
    BmpRowReader reader(buffer, 0, header);
    for (int y = 0; y < image.height(); ++y) {
        reader.readRows(row.data(), qsizetype(rowBytes), 1);
        if (std::memcmp(row.data(), image.constScanLine(y), rowBytes) != 0) {
            std::abort();
        }
    }
    BmpRowReader stored(buffer, 0, header);
    const QImage::Format format = stored.storedFormat();
    if (format == QImage::Format_Invalid) {
        return;
    }
    int y = 0;
    stored.readStoredRows(image.height(), [&](const uchar* in) {
        const QImage row(in, image.width(), 1,
                         qsizetype(image.width()) * (format == QImage::Format_BGR888 ? 3 : 4),
                         format);  // a view
        for (int x = 0; x < image.width(); ++x) {
            if (((row.pixel(x, 0) ^ image.pixel(x, y)) & RGB_MASK) != 0) {  // alpha aside
                std::abort();
            }
        }
        ++y;
    });
    if (y != image.height()) {
        std::abort();
    }
}

// Whether the bytes begin as a WMF file (placeable, or its header of 9 words on disk or in
// memory) or as an EMF file (its header record). The helper is started for these only: the
// libraries refuse anything else at its first bytes, and a process for every input would
// leave the fuzzer a few inputs a second.
bool StartsAsMetafile(const QByteArray& bytes) {
    const auto word = [&](int at) { return quint8(bytes[at]) | quint8(bytes[at + 1]) << 8; };
    if (bytes.size() < 8) {
        return false;
    }
    const bool placeable = bytes.startsWith("\xd7\xcd\xc6\x9a");
    const bool wmf = (word(0) == 1 || word(0) == 2) && word(2) == 9;
    const bool emf = word(0) == 1 && word(2) == 0;
    return placeable || wmf || emf;
}

Picture DecodeInProcess(const QByteArray& bytes, Picture::Kind kind) {
    if (kind == Picture::Kind::Metafile && !StartsAsMetafile(bytes)) {
        throw EInvalidGraphic(MessageText(Message::MetafileNotValid));
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return DecodePicture(buffer, kind, kMemoryLimit);
}

void Decode(const QByteArray& bytes, Picture::Kind kind) {
    try {
        const Picture picture = DecodeInProcess(bytes, kind);
        if (picture.kind() != kind || picture.width() < 0 || picture.height() < 0) {
            std::abort();
        }
        if (kind == Picture::Kind::Bitmap) {
            if (picture.width() > 0 && picture.height() > 0 &&
                picture.pixels().size() != QSize(picture.width(), picture.height())) {
                std::abort();
            }
            picture.pixel(picture.width() - 1, picture.height() - 1);
            if (picture.width() > 0 && picture.height() > 0) {
                CheckRowByRow(bytes, picture.pixels());
            }
        } else {
            try {
                picture.pixel(0, 0);
                std::abort();  // an icon or metafile has no pixels to read
            } catch (const EInvalidOperation&) {
            }
        }
    } catch (const Exception&) {
    }
}

// A loaded picture has a size of its own, and a bitmap's pixels are that size.
void RequireWhole(const Picture& picture) {
    if (picture.width() < 0 || picture.height() < 0 ||
        (picture.isBitmap() && picture.width() > 0 && picture.height() > 0 &&
         picture.pixels().size() != QSize(picture.width(), picture.height()))) {
        std::abort();
    }
}

// The converter's loader, which picks the reader by the content (and by what the name says
// where the content names nothing): a picture of a plain kind, or one of the program's errors.
void DecodeAny(const QByteArray& bytes, NamedAs named) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        RequireWhole(DecodeAnyPicture(buffer, named, kMemoryLimit));
    } catch (const Exception&) {
    }
}

// The converter's loader of a stream (standard input), which reads only as far as the
// picture at its start declares: the bytes come through a memory file's descriptor.
void DecodeStream(const QByteArray& bytes) {
    const int fd = ::memfd_create("picture", MFD_CLOEXEC);
    if (fd < 0) {
        std::abort();
    }
    if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
        ::lseek(fd, 0, SEEK_SET) != 0) {
        std::abort();
    }
    try {
        RequireWhole(LoadAnyPictureStream(fd, kMemoryLimit));
    } catch (const Exception&) {
    }
    ::close(fd);
}

// The icon and image readers as the helper runs them, for the formats the programs read: a
// small file's header read for its format first, then its pixels.
void DecodeWithReaders(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        const QByteArray format = ImageFormatOf(buffer);
        if (format == "ico" || format == "cur") {
            RequireWhole(DecodeIcon(buffer));
        } else if (IsDocumentedImageFormat(format)) {
            DeclareImage(buffer, format);
            if (buffer.pos() != 0) {
                std::abort();  // the position stays for the decoding
            }
            RequireWhole(DecodeImage(buffer, format, kMemoryLimit));
        }
    } catch (const Exception&) {
    }
}

// The converter's reader of calculator variable files.
void DecodeCalcVariable(const QByteArray& bytes) {
    try {
        RequireWhole(DecodeCalcVariableFile(bytes));
    } catch (const Exception&) {
    }
}

}  // namespace

// Qt keeps fontconfig's patterns for the fonts of metafile text in its font caches, which are
// unreachable at exit; they are Qt's and fontconfig's, not leaks of a load.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
    qInstallMessageHandler(Ignore);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Metafile text is drawn with the fonts that only a GUI application has. It lives to the
    // end: destroyed at exit, it would leave fontconfig's cached fonts unreachable, which the
    // leak check at exit then reports.
    static int argc = 1;
    static char* args[] = {(*argv)[0], nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, args);
    Q_UNUSED(app);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Decode(bytes, Picture::Kind::Bitmap);
    Decode(bytes, Picture::Kind::Icon);
    Decode(bytes, Picture::Kind::Metafile);
    DecodeAny(bytes, NamedAs::Other);
    DecodeAny(bytes, NamedAs::Tga);
    DecodeStream(bytes);
    DecodeWithReaders(bytes);
    DecodeCalcVariable(bytes);
    return 0;
}
