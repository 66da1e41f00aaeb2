// Pictures that third-party readers decode are decoded in the picture helper: the program gets
// the same picture as the reader gives in process, or one of its errors whatever the helper
// does, and the helpers are kept across loads and ended with their pool.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryFile>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "metafilehooks.h"
#include "pictures.h"
#include "platform/errors/exceptions.h"
#include "platform/pictures/icondecoder.h"
#include "platform/pictures/imagedecoder.h"
#include "platform/pictures/imageprocess.h"
#include "sanitized.h"

namespace {

const QString kHooks = QStringLiteral(PENUMBRIX_METAFILE_HOOKS);
constexpr qint64 kMemoryLimit = qint64(64) << 20;

bool NoChildLeft() {
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

QByteArray Written(const QImage& image, const char* format) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format << writer.errorString().toStdString();
    return buffer.data();
}

Picture InProcess(const QByteArray& bytes, const QByteArray& format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return format == "ico" ? DecodeIcon(buffer) : DecodeImage(buffer, format, kMemoryLimit);
}

Picture InHelper(ImageDecoderPool& pool, const QByteArray& bytes, const QByteArray& format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return pool.decode(buffer, format, kMemoryLimit);
}

// "picture WxH", or the error's class and message.
std::string Outcome(ImageDecoderPool& pool, const QByteArray& bytes,
                    const QByteArray& format = "png") {
    try {
        const Picture picture = InHelper(pool, bytes, format);
        return "picture " + std::to_string(picture.width()) + "x" +
               std::to_string(picture.height());
    } catch (const EInvalidGraphic& e) {
        return "EInvalidGraphic " + e.message().toStdString();
    } catch (const EOutOfResources& e) {
        return "EOutOfResources " + e.message().toStdString();
    }
}

QImage NoisePicture(int width, int height) {
    return Noise(QImage(width, height, QImage::Format_RGB32), 7);
}

QByteArray Hook(const char* name) {
    return QByteArray(kMetafileHookPrefix) + name;
}

TEST(ImageChild, DecodesWhatTheReaderDecodesInProcess) {
    // Layouts that cross: indexed with its colour table, one bit, gray, colour, alpha.
    const QImage noise = NoisePicture(37, 23);
    QImage indexed = noise.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    QImage alpha = noise.convertToFormat(QImage::Format_ARGB32);
    alpha.setPixelColor(3, 4, QColor(10, 20, 30, 40));
    const struct {
        QImage image;
        const char* format;
    } cases[] = {
        {noise, "png"},
        {indexed, "png"},
        {alpha, "png"},
        {noise, "jpeg"},
        {noise, "tiff"},
        {alpha, "webp"},
        {noise, "ppm"},
        {noise.convertToFormat(QImage::Format_Grayscale8), "pgm"},
        {noise, "pbm"},
        {indexed, "xpm"},
        {noise, "xbm"},
        {alpha, "ico"},
        // Past the size whose pixels are read rather than mapped.
        {NoisePicture(200, 100), "png"},
    };
    ImageDecoderPool pool;
    for (const auto& c : cases) {
        const QByteArray bytes = Written(c.image, c.format);
        const Picture expected = InProcess(bytes, c.format);
        const Picture decoded = InHelper(pool, bytes, c.format);
        EXPECT_EQ(decoded.kind(), expected.kind()) << c.format;
        EXPECT_EQ(decoded.image(), expected.image()) << c.format;
        EXPECT_EQ(decoded.image().format(), expected.image().format()) << c.format;
        EXPECT_EQ(decoded.image().colorTable(), expected.image().colorTable()) << c.format;
    }
    EXPECT_EQ(pool.started(), 1);  // one helper for all of them
}

TEST(ImageChild, DeclaresWhatTheHeaderDeclaresOrNothing) {
    ImageDecoderPool pool(kHooks);
    const auto declared = [&](const QByteArray& bytes) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        return pool.declare(buffer, kMemoryLimit);
    };
    QImage indexed = NoisePicture(40, 30).convertToFormat(QImage::Format_Indexed8);
    for (const auto& [image, format] :
         {std::pair{NoisePicture(40, 30), "jpeg"}, std::pair{indexed, "png"}}) {
        const QByteArray bytes = Written(image, format);
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        const ImageDeclaration expected = DeclareImage(buffer);
        const ImageDeclaration got = declared(bytes);
        EXPECT_EQ(got.size, QSize(40, 30)) << format;
        EXPECT_EQ(got.bitsPerPixel, expected.bitsPerPixel) << format;
        EXPECT_EQ(got.decoderBytes, expected.decoderBytes) << format;
    }
    EXPECT_EQ(declared(Written(indexed, "png")).bitsPerPixel, 8);
    EXPECT_FALSE(declared("no picture at all").size.isValid());
    EXPECT_FALSE(declared(Hook("crash")).size.isValid());
}

TEST(ImageChild, DecodesWithinABoundOrOnlyDeclares) {
    ImageDecoderPool pool;
    const QImage indexed = NoisePicture(40, 30).convertToFormat(QImage::Format_Indexed8);
    for (const auto& [image, format] : {std::pair{NoisePicture(40, 30), "jpeg"},
                                        std::pair{indexed, "png"}, std::pair{indexed, "tiff"}}) {
        const QByteArray bytes = Written(image, format);
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        const qint64 needs = DecodingBytes(DeclareImage(buffer), kMemoryLimit);
        ASSERT_LE(needs, kMemoryLimit) << format;
        EXPECT_FALSE(pool.decodeWithin(buffer, format, kMemoryLimit, needs - 1)) << format;
        EXPECT_EQ(buffer.pos(), 0) << format;
        const std::optional<Picture> within =
            pool.decodeWithin(buffer, format, kMemoryLimit, needs);
        ASSERT_TRUE(within) << format;
        EXPECT_EQ(within->image(), InProcess(bytes, format).image()) << format;
    }
    EXPECT_EQ(pool.started(), 1);  // an answer of only the declaration keeps the helper
}

// A small picture's load, as a small file's is: the helper prepared, the decoding bounded.
std::optional<Picture> SmallLoad(ImageDecoderPool& pool, QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    pool.prepare(kMemoryLimit);
    return pool.decodeWithin(buffer, "png", kMemoryLimit, kMemoryLimit);
}

TEST(ImageChild, SmallPicturesLoadedAtOnceShareOneHelper) {
    ImageDecoderPool pool(kHooks, {30, 120, 60'000});
    const QByteArray png = Written(NoisePicture(16, 16), "png");
    const QImage expected = InProcess(png, "png").image();
    std::atomic<int> decoded = 0;
    std::vector<std::thread> loads;
    for (int t = 0; t < 4; ++t) {
        loads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                const std::optional<Picture> picture = SmallLoad(pool, png);
                decoded += picture && picture->image() == expected ? 1 : 0;
            }
        });
    }
    for (std::thread& load : loads) {
        load.join();
    }
    EXPECT_EQ(decoded, 40);
    EXPECT_EQ(pool.started(), 1);
}

TEST(ImageChild, ASmallPictureThatHangsItsHelperHoldsUpNoOther) {
    ImageDecoderPool pool(kHooks, {5, 5, 100});
    std::atomic<bool> hungEnded = false;
    std::thread hung([&] {
        EXPECT_THROW(SmallLoad(pool, Hook("sleep")), EInvalidGraphic);
        hungEnded = true;
    });
    while (pool.started() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const QByteArray png = Written(NoisePicture(16, 16), "png");
    const std::optional<Picture> picture = SmallLoad(pool, png);
    EXPECT_FALSE(hungEnded);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image(), InProcess(png, "png").image());
    EXPECT_EQ(pool.started(), 2);
    hung.join();
}

TEST(ImageChild, ReadsAFileFromItsPositionAndLeavesTheProgramsOwn) {
    const QByteArray png = Written(NoisePicture(8, 5), "png");
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("junk before the picture");
    file.write(png);
    file.seek(23);
    ImageDecoderPool pool;
    const Picture picture = pool.decode(file, "png", kMemoryLimit);
    EXPECT_EQ(picture.image(), InProcess(png, "png").image());
    EXPECT_EQ(file.pos(), 23);
}

TEST(ImageChild, MisbehaviourFailsTheLoadAndTheNextLoadGetsAFreshHelper) {
    const struct {
        const char* hook;
        ImageChildLimits limits;
        const char* outcome;
    } cases[] = {
        {"crash", {}, "EInvalidGraphic PNG image is not valid"},
        {"garbage", {}, "EInvalidGraphic PNG image is not valid"},
        {"short", {}, "EInvalidGraphic PNG image is not valid"},
        // Pixels that the helper could still change, or fewer than the picture has.
        {"unsealed", {}, "EInvalidGraphic PNG image is not valid"},
        {"too-short", {}, "EInvalidGraphic PNG image is not valid"},
        // Processor time is each picture's, and the program stops waiting after its own.
        {"spin", {1, 600}, "EInvalidGraphic PNG image is not valid"},
        {"sleep", {5, 1}, "EInvalidGraphic PNG image is not valid"},
    };
    const QByteArray png = Written(NoisePicture(4, 4), "png");
    for (const auto& c : cases) {
        {
            ImageDecoderPool pool(kHooks, c.limits);
            EXPECT_EQ(Outcome(pool, png), "picture 4x4") << c.hook;
            EXPECT_EQ(Outcome(pool, Hook(c.hook)), c.outcome) << c.hook;
            EXPECT_EQ(Outcome(pool, png), "picture 4x4") << c.hook;
            EXPECT_EQ(pool.started(), 2) << c.hook;
        }
        EXPECT_TRUE(NoChildLeft()) << c.hook;
    }
}

TEST(ImageChild, ProcessorTimeIsCountedForEachPicture) {
    // Each takes most of a second: together they take far more than one picture's limit.
    ImageDecoderPool pool(kHooks, {1, 60});
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(Outcome(pool, Hook("busy")), "picture 1x1") << i;
    }
    EXPECT_EQ(pool.started(), 1);
}

TEST(ImageChild, ConfinedAndLimited) {
    ImageDecoderPool pool(kHooks);
    // A file written, a socket, a signal to the program, a process, a program: none works.
    EXPECT_EQ(Outcome(pool, Hook("forbidden")), "picture 0x0");
    // Only the standard three while it decodes, and the picture's own.
    EXPECT_EQ(Outcome(pool, Hook("descriptors")), "picture 4x1");
    if (!kSanitized) {
        EXPECT_EQ(Outcome(pool, Hook("hog")), "EOutOfResources Out of system resources");
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/penumbrix-hook-written")));
}

TEST(ImageChild, MissingHelperFailsTheLoad) {
    const QByteArray png = Written(NoisePicture(4, 4), "png");
    ImageDecoderPool missing(QStringLiteral("/nonexistent/penumbrix-metafile"));
    EXPECT_EQ(Outcome(missing, png), "EInvalidGraphic PNG image is not valid");
    ImageDecoderPool none{QString()};
    EXPECT_EQ(Outcome(none, png, "jpeg"), "EInvalidGraphic JPEG image is not valid");
    EXPECT_EQ(Outcome(none, png, "ico"), "EInvalidGraphic Icon image is not valid");
}

}  // namespace
