// Loading by file name: the kind from the extension, and the errors of each failure, with
// their exact messages and classes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "bmpbytes.h"
#include "expectraises.h"
#include "platform/errors/exceptions.h"
#include "platform/pictures/pictureloader.h"

namespace {

class LoadFile : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    static QByteArray OnePixel() {
        BmpLayout s(1, 1, 24);
        s.pixels = QByteArray("\x01\x02\x03\x00", 4);
        return BmpBytes(s);
    }

    QTemporaryDir dir_;
};

// The message of what LoadPictureFile raises for the path, with its class checked.
template <typename Error>
QString ErrorOf(const QString& path, OtherFiles others = OtherFiles::Refuse) {
    try {
        LoadPictureFile(path, others);
    } catch (const Error& e) {
        return e.message();
    } catch (const Exception& e) {
        return QStringLiteral("wrong class: ") + e.message();
    }
    return QStringLiteral("loaded");
}

TEST_F(LoadFile, KindFollowsTheExtensionWithoutRegardToCase) {
    const struct {
        const char* path;
        Picture::Kind kind;
    } cases[] = {
        {"/p/a.bmp", Picture::Kind::Bitmap},   {"/p/a.BMP", Picture::Kind::Bitmap},
        {"/p/a.Bmp", Picture::Kind::Bitmap},   {"/p/a.ico", Picture::Kind::Icon},
        {"/p/a.ICO", Picture::Kind::Icon},     {"/p/a.wmf", Picture::Kind::Metafile},
        {"/p/a.emf", Picture::Kind::Metafile}, {"/p/a.EmF", Picture::Kind::Metafile},
        {"/p/a.b.bmp", Picture::Kind::Bitmap}, {"/p/.bmp", Picture::Kind::Bitmap},
        {"a.bmp", Picture::Kind::Bitmap},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PictureKindOfPath(QString::fromUtf8(c.path)), c.kind) << c.path;
    }
}

TEST_F(LoadFile, OtherExtensionsAreNamedAsTyped) {
    const struct {
        const char* path;
        const char* message;
    } cases[] = {
        {"/p/photo.jpg", "Unknown picture file extension (.jpg)"},
        {"/p/photo.JpG", "Unknown picture file extension (.JpG)"},
        {"/p/noextension", "Unknown picture file extension (.)"},
        {"/p/trailingdot.", "Unknown picture file extension (.)"},
        {"/p/folder.bmp/picture", "Unknown picture file extension (.)"},
        {"/p/a.bmp.txt", "Unknown picture file extension (.txt)"},
        {"/p/a.bmpx", "Unknown picture file extension (.bmpx)"},
        {"/p/a. bmp", "Unknown picture file extension (. bmp)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf<EInvalidGraphic>(QString::fromUtf8(c.path)), c.message) << c.path;
    }
}

TEST_F(LoadFile, TheExtensionIsCheckedBeforeTheFileIsOpened) {
    // The file exists, holds a good bitmap and is readable: only its name is wrong.
    EXPECT_EQ(ErrorOf<EInvalidGraphic>(write("picture.jpg", OnePixel())),
              "Unknown picture file extension (.jpg)");
    // The file does not exist: still the extension message.
    EXPECT_EQ(ErrorOf<EInvalidGraphic>(dir_.filePath("missing.gif")),
              "Unknown picture file extension (.gif)");
}

TEST_F(LoadFile, UpperCaseExtensionLoadsLikeLowerCase) {
    const Picture upper = LoadPictureFile(write("UPPER.BMP", OnePixel()));
    const Picture lower = LoadPictureFile(write("lower.bmp", OnePixel()));
    EXPECT_TRUE(upper.isBitmap());
    EXPECT_EQ(upper.pixel(0, 0), lower.pixel(0, 0));
    EXPECT_EQ(upper.pixel(0, 0), 0x010203u);
}

TEST_F(LoadFile, DotsInFolderNamesDoNotCount) {
    const QString path = write("pictures.bmp/scan", OnePixel());
    EXPECT_EQ(ErrorOf<EInvalidGraphic>(path), "Unknown picture file extension (.)");
    EXPECT_TRUE(LoadPictureFile(write("v1.2/scan.bmp", OnePixel())).isBitmap());
}

TEST_F(LoadFile, FileThatCannotBeOpenedNamesItsFullPath) {
    const QString missing = dir_.filePath("missing.bmp");
    EXPECT_EQ(ErrorOf<EFOpenError>(missing), "Cannot open file " + missing);
    const QString folder = dir_.filePath("folder.bmp");
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_EQ(ErrorOf<EFOpenError>(folder), "Cannot open file " + folder);
}

TEST_F(LoadFile, FileWithoutReadPermission) {
    const QString path = write("secret.bmp", OnePixel());
    ASSERT_TRUE(QFile::setPermissions(path, QFile::WriteOwner));
    if (geteuid() != 0) {
        EXPECT_EQ(ErrorOf<EFOpenError>(path), "Cannot open file " + path);
        return;
    }
    // Root reads everything: the load runs in a child that has given up root.
    ASSERT_TRUE(QFile::setPermissions(
        dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        _exit(ErrorOf<EFOpenError>(path) == "Cannot open file " + path ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(LoadFile, ZeroByteFiles) {
    const Picture bitmap = LoadPictureFile(write("empty.bmp", QByteArray()));
    EXPECT_TRUE(bitmap.isBitmap());
    EXPECT_EQ(bitmap.width(), 0);
    EXPECT_EQ(bitmap.height(), 0);
    EXPECT_EQ(ErrorOf<EInvalidGraphic>(write("empty.ico", QByteArray())),
              "Icon image is not valid");
    EXPECT_EQ(ErrorOf<EInvalidGraphic>(write("empty.wmf", QByteArray())), "Metafile is not valid");
    EXPECT_EQ(ErrorOf<EInvalidGraphic>(write("empty.emf", QByteArray())), "Metafile is not valid");
}

TEST_F(LoadFile, BrokenFilesOfEachKind) {
    const QByteArray junk(300, 'x');
    EXPECT_EQ(ErrorOf<EInvalidGraphic>(write("junk.bmp", junk)), "Bitmap image is not valid");
    EXPECT_EQ(ErrorOf<EReadError>(write("short.bmp", OnePixel().chopped(2))), "Stream read error");
    EXPECT_EQ(ErrorOf<EInvalidGraphic>(write("junk.ico", junk)), "Icon image is not valid");
    EXPECT_EQ(ErrorOf<EInvalidGraphic>(write("junk.wmf", junk)), "Metafile is not valid");
    EXPECT_EQ(ErrorOf<EInvalidGraphic>(write("junk.emf", junk)), "Metafile is not valid");
    // A bitmap named as an icon is read as an icon.
    EXPECT_EQ(ErrorOf<EInvalidGraphic>(write("bitmap.ico", OnePixel())), "Icon image is not valid");
}

TEST_F(LoadFile, FailedLoadLeavesThePreviousPicture) {
    Picture shown = LoadPictureFile(write("good.bmp", OnePixel()));
    EXPECT_THROW(shown = LoadPictureFile(write("bad.bmp", QByteArray("BMxx"))), EReadError);
    EXPECT_TRUE(shown.isBitmap());
    EXPECT_EQ(shown.pixel(0, 0), 0x010203u);
}

// A picture of 10000 x 10000 pixels at 24 bits: 300 MB of file, 400 MB of pixels, more than
// Qt's reader takes unless told otherwise. The file is sparse, so it costs no disk.
TEST_F(LoadFile, LargePictureLoads) {
    constexpr int kSide = 10000;
    BmpLayout s(kSide, kSide, 24);
    const QString path = write("large.bmp", BmpBytes(s));
    ASSERT_TRUE(QFile::resize(path, 14 + 40 + qint64(kSide) * 3 * kSide));
    const Picture p = LoadPictureFile(path);
    EXPECT_EQ(p.width(), kSide);
    EXPECT_EQ(p.height(), kSide);
    EXPECT_EQ(p.pixel(kSide - 1, kSide - 1), 0u);
}

// Rows too wide for the reader's arithmetic: refused before anything is allocated.
TEST_F(LoadFile, RowTooWideForTheReader) {
    BmpLayout s(70'000'000, 1, 32);
    const QString path = write("wide.bmp", BmpBytes(s));
    ASSERT_TRUE(QFile::resize(path, 14 + 40 + qint64(s.width) * 4));
    EXPECT_EQ(ErrorOf<EOutOfResources>(path), "Out of system resources");
}

// Pipes, FIFOs and devices may never deliver, or never end: refused by default, before they
// are opened, so a FIFO without a writer does not hold the load up.
TEST_F(LoadFile, FilesThatAreNotPlainAreRefused) {
    const QString fifo = dir_.filePath("fifo.bmp");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir_.filePath("zero.bmp");
    const QString null = dir_.filePath("null.wmf");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    ASSERT_TRUE(QFile::link("/dev/null", null));
    for (const QString& path : {fifo, zero, null}) {
        EXPECT_EQ(ErrorOf<EFOpenError>(path), "Cannot open file " + path);
    }
}

// Read as a stream, a FIFO gives the picture that the file gives; a device or pipe that gives
// nothing is no picture, unlike an empty file.
TEST_F(LoadFile, StreamsGiveThePictureOfTheirBytes) {
    const QString fifo = dir_.filePath("fifo.bmp");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
        const QByteArray bytes = OnePixel();
        _exit(fd >= 0 && ::write(fd, bytes.constData(), bytes.size()) == bytes.size() ? 0 : 1);
    }
    const Picture p = LoadPictureFile(fifo, OtherFiles::ReadAsStream);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(p.isBitmap());
    EXPECT_EQ(p.width(), 1);
    EXPECT_EQ(p.pixel(0, 0), 0x010203u);

    const QString null = dir_.filePath("null.bmp");
    ASSERT_TRUE(QFile::link("/dev/null", null));
    EXPECT_EQ(ErrorOf<EReadError>(null, OtherFiles::ReadAsStream), "Stream read error");
    // A folder is never a stream.
    const QString folder = dir_.filePath("folder.bmp");
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_EQ(ErrorOf<EFOpenError>(folder, OtherFiles::ReadAsStream), "Cannot open file " + folder);
}

TEST_F(LoadFile, EndlessStreamStopsAtTheMemoryBound) {
    const int fd = ::open("/dev/zero", O_RDONLY);
    ASSERT_GE(fd, 0);
    ExpectRaises<EOutOfResources>([&] { LoadPictureStream(fd, Picture::Kind::Metafile, 8 << 20); },
                                  "Out of system resources");
    ::close(fd);
}

}  // namespace
