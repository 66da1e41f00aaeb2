// penumbrix-metafile: the programs' picture helper. It draws one metafile, or decodes the
// pictures that third-party readers read one after another, in a process of its own, so that
// a fault in those libraries ends this process and not the program that asked
// (platform/pictures/metafileprocess.h, imageprocess.h). It limits and confines itself before
// it reads a byte of a picture; what passes is in platform/pictures/metafilechannel.h.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImageReader>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "app/layoutfonts.h"
#include "metafile/childlimits.h"
#include "metafile/failedanswer.h"
#include "metafile/imageserver.h"
#include "metafile/metafilerenderer.h"
#include "metafile/sandbox.h"
#include "platform/errors/exceptions.h"
#include "platform/files/posix.h"
#include "platform/pictures/metafilechannel.h"
#ifdef PENUMBRIX_METAFILE_TEST_HOOKS
#include "metafilehooks.h"
#endif

namespace {

constexpr int kUsage = 2;
constexpr int kNoLimits = 3;
constexpr int kBrokenOutput = 4;

// The whole standard input, or nothing when it holds more than `limit` bytes.
std::optional<QByteArray> ReadInput(qint64 limit) {
    QByteArray data;
    char chunk[65536];
    for (;;) {
        const ssize_t n =
            RetryInterrupted([&] { return ::read(STDIN_FILENO, chunk, sizeof chunk); });
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            return data;
        }
        if (data.size() + n > limit) {
            return std::nullopt;
        }
        data.append(chunk, n);
    }
}

// Writes all of the bytes to the standard output.
bool Send(const void* bytes, qint64 size) {
    return WriteAll(STDOUT_FILENO, static_cast<const char*>(bytes), size) == 0;
}

// The test build of the helper answers the test hooks' inputs in place of drawing them.
QImage Render(QByteArray& data, qint64 memoryLimit) {
#ifdef PENUMBRIX_METAFILE_TEST_HOOKS
    if (std::optional<QImage> hooked = RunMetafileTestHook(data, memoryLimit)) {
        return *hooked;
    }
#endif
    return RenderMetafile(data, memoryLimit);
}

MetafileReply Draw(QByteArray& data, qint64 memoryLimit, QImage& image) {
    return AnswerOrFailure<MetafileReply>([&] {
        image = Render(data, memoryLimit);
        if (!image.isNull() && image.format() != QImage::Format_RGB32 &&
            image.format() != QImage::Format_ARGB32 &&
            image.format() != QImage::Format_ARGB32_Premultiplied) {
            image = image.convertToFormat(QImage::Format_ARGB32);
            if (image.isNull()) {
                throw EOutOfResources();
            }
        }
        MetafileReply reply;
        reply.outcome = MetafileReply::Drawn;
        reply.width = image.width();
        reply.height = image.height();
        reply.format = image.format();
        return reply;
    });
}

// The standard error to nothing; kept as it was where that fails.
void QuietStandardError() {
    const Descriptor nothing(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (nothing.isOpen()) {
        ::dup2(nothing.get(), STDERR_FILENO);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // Nothing of the program's but the three standard descriptors.
    close_range(STDERR_FILENO + 1, ~0U, 0);
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);

    if (argc < 3 || argc > 4) {
        return kUsage;
    }
    char* end = nullptr;
    const long long memoryLimit = std::strtoll(argv[1], &end, 10);
    if (*end != '\0' || memoryLimit < 0) {
        return kUsage;
    }
    const long cpuSeconds = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || cpuSeconds <= 0 || cpuSeconds > INT_MAX) {
        return kUsage;
    }
    const bool draw = argc == 4 && std::strcmp(argv[3], kMetafileDrawArgument) == 0;
    const bool serve = argc == 4 && std::strcmp(argv[3], kImageServeArgument) == 0;
    if (argc == 4 && !draw && !serve) {
        return kUsage;
    }
    if (serve) {
        // libpng prints its errors on a damaged picture itself, past Qt's logging, and the
        // program says what failed: the libraries' lines do not reach its terminal.
        if (!kSanitized) {
            QuietStandardError();
        }
        // Kept across a batch, and started by whichever thread of the program loaded first: it
        // ends when the program closes its socket, not with the thread that started it.
        if (!LimitThisProcess(memoryLimit, int(cpuSeconds), CpuTime::EachPicture) ||
            !ConfineThisProcess()) {
            return kNoLimits;
        }
        std::fflush(stderr);
        _exit(ServeImages(memoryLimit, int(cpuSeconds)));
    }
    // No life beyond the program's.
    prctl(PR_SET_PDEATHSIG, SIGKILL);

    // EMF text needs a GUI application's fonts; it draws off screen whatever the program's
    // display, with the fonts that the window has. Made before the limits: it loads plugins
    // and reads the font configuration.
    std::optional<QGuiApplication> gui;
    if (draw) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        gui.emplace(argc, argv);
        AddLayoutFonts();
    }
    if (!LimitThisProcess(memoryLimit, int(cpuSeconds)) || !ConfineThisProcess()) {
        return kNoLimits;
    }
    // Qt's PNG reader (libwmf's drawing comes as PNG) keeps to the program's bound, not its own.
    QImageReader::setAllocationLimit(int(std::clamp<qint64>(memoryLimit >> 20, 1, INT_MAX)));

    std::optional<QByteArray> data = ReadInput(memoryLimit);
    QImage image;
    MetafileReply reply;
    if (data) {
        reply = Draw(*data, qint64(memoryLimit), image);
    } else {
        reply.outcome = MetafileReply::OutOfResources;
    }
    const bool sent = Send(&reply, sizeof reply) && (reply.outcome != MetafileReply::Drawn ||
                                                     Send(image.constBits(), image.sizeInBytes()));
    // Straight out: the libraries' and Qt's teardown can only cost time, or crash.
    std::fflush(stderr);
    _exit(sent ? 0 : kBrokenOutput);
}
