// Saving to disk: the bytes, the status texts, and what becomes of the file that was there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <thread>

#include "output/picturebin.h"
#include "pictures.h"
#include "platform/errors/exceptions.h"
#include "platform/files/fileservices.h"
#include "platform/limits/memorylimit.h"
#include "saveoutcome.h"
#include "testpictures.h"

namespace {

const QStringList kBothStatuses{"Saving To File...", "Saving To File...Done"};

class WritePictureBinTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }

    SaveOutcome saveExample(const QString& name, int width = 10, int height = 2) {
        return RunSave([&](const StatusText& status) {
            WritePictureBin(path(name), G4Example(), gmG4, width, height, status);
        });
    }

    QTemporaryDir dir_;
};

TEST_F(WritePictureBinTest, WritesTheBytesAndBothStatusTexts) {
    const SaveOutcome o = saveExample("example.bin");
    EXPECT_FALSE(o.failed) << o.message.toStdString();
    EXPECT_EQ(o.statuses, kBothStatuses);
    EXPECT_EQ(ReadAll(path("example.bin")), ExampleBytes());
    EXPECT_EQ(Entries(dir_.path()), QStringList{"example.bin"});  // nothing else left behind
}

TEST_F(WritePictureBinTest, FileHoldsThePackedBytesOfALargePicture) {
    // Wide enough for several bands of rows, with fill bits, and an index past the levels here
    // and there.
    QImage levelIndexes = Noise(NewRenditionImage(gmG8, 8001, 150), 7);
    for (int y = 0; y < levelIndexes.height(); ++y) {
        levelIndexes.scanLine(y)[4000 + y] = 8;
    }
    const QImage rgb = levelIndexes.convertToFormat(QImage::Format_RGB32);
    for (const QImage& image : {levelIndexes, rgb}) {
        const Picture rendition = Picture::bitmap(image);
        for (TGrayMode mode : kRenditionModes) {
            const SaveOutcome o = RunSave([&](const StatusText& status) {
                WritePictureBin(path("large.bin"), rendition, mode, 8001, 150, status);
            });
            EXPECT_FALSE(o.failed);
            EXPECT_TRUE(ReadAll(path("large.bin")) == PackPictureBin(rendition, mode, 8001, 150))
                << "mode " << mode << ", format " << image.format();
        }
    }
}

TEST_F(WritePictureBinTest, SavingOverALongerFileLeavesOnlyTheNewBytes) {
    WriteAll(path("old.bin"), QByteArray(1000, 'x'));
    EXPECT_FALSE(saveExample("old.bin").failed);
    EXPECT_EQ(ReadAll(path("old.bin")), ExampleBytes());
    EXPECT_EQ(Entries(dir_.path()), QStringList{"old.bin"});
}

TEST_F(WritePictureBinTest, NoRowsOrNoColumnsEmptyAnExistingFile) {
    for (auto [w, h] : {std::pair{0, 2}, std::pair{10, 0}}) {
        WriteAll(path("old.bin"), QByteArray(100, 'x'));
        const SaveOutcome o = saveExample("old.bin", w, h);
        EXPECT_FALSE(o.failed);
        EXPECT_EQ(o.statuses, kBothStatuses);
        EXPECT_TRUE(QFileInfo::exists(path("old.bin")));
        EXPECT_EQ(QFileInfo(path("old.bin")).size(), 0) << w << " x " << h;
    }
}

TEST_F(WritePictureBinTest, NameIsUsedUnchanged) {
    EXPECT_FALSE(saveExample("picture").failed);
    EXPECT_EQ(Entries(dir_.path()), QStringList{"picture"});
    EXPECT_EQ(ReadAll(path("picture")), ExampleBytes());
}

TEST_F(WritePictureBinTest, MissingFolderFailsAtCreation) {
    const SaveOutcome o = saveExample("no such folder/example.bin");
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.code, 3);
    EXPECT_EQ(o.message, "Invalid filename");
    EXPECT_TRUE(o.statuses.isEmpty());
    EXPECT_TRUE(Entries(dir_.path()).isEmpty());
}

TEST_F(WritePictureBinTest, FolderAsTargetIsRefused) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder"));
    const SaveOutcome o = saveExample("folder");
    EXPECT_EQ(o.code, 5);
    EXPECT_EQ(o.message, "File access denied");
    EXPECT_TRUE(o.statuses.isEmpty());
    EXPECT_TRUE(Entries(path("folder")).isEmpty());
    EXPECT_EQ(Entries(dir_.path()), QStringList{"folder"});
}

TEST_F(WritePictureBinTest, FailureWhileMakingThePlanesKeepsTheOldFile) {
    // A view holding an icon has no pixels to read.
    WriteAll(path("old.bin"), "old content");
    const Picture icon = Picture::graphic(Picture::Kind::Icon, QImage(4, 4, QImage::Format_ARGB32));
    const SaveOutcome o = RunSave([&](const StatusText& status) {
        WritePictureBin(path("old.bin"), icon, gmG8, 4, 4, status);
    });
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.message, "Can only modify an image if it contains a bitmap");
    EXPECT_EQ(o.statuses, QStringList{"Saving To File..."});
    EXPECT_EQ(ReadAll(path("old.bin")), "old content");
    EXPECT_EQ(Entries(dir_.path()), QStringList{"old.bin"});
}

TEST_F(WritePictureBinTest, KeepsPermissionBitsAndOwner) {
    WriteAll(path("old.bin"), "old content");
    ASSERT_EQ(::chmod(QFile::encodeName(path("old.bin")).constData(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(path("old.bin")).constData(), 65534, 65534), 0);
    }
    EXPECT_FALSE(saveExample("old.bin").failed);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("old.bin")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(ReadAll(path("old.bin")), ExampleBytes());
}

TEST_F(WritePictureBinTest, NewFileGetsTheUsualPermissionBits) {
    const mode_t mask = ::umask(022);
    EXPECT_FALSE(saveExample("new.bin").failed);
    ::umask(mask);
    EXPECT_EQ(QFileInfo(path("new.bin")).permissions() & 0x0FFF,
              QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup |
                  QFileDevice::ReadOther);
}

TEST_F(WritePictureBinTest, SymbolicLinkHasItsFileReplaced) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("real"));
    WriteAll(path("real/old.bin"), "old content");
    ASSERT_TRUE(QFile::link("real/old.bin", path("link.bin")));  // relative to the link
    ASSERT_TRUE(QFile::link(path("link.bin"), path("chain.bin")));
    ASSERT_TRUE(QFile::link("real/new.bin", path("dangling.bin")));

    EXPECT_FALSE(saveExample("chain.bin").failed);
    EXPECT_FALSE(saveExample("dangling.bin").failed);

    EXPECT_TRUE(QFileInfo(path("link.bin")).isSymLink());
    EXPECT_TRUE(QFileInfo(path("chain.bin")).isSymLink());
    EXPECT_TRUE(QFileInfo(path("dangling.bin")).isSymLink());
    EXPECT_EQ(ReadAll(path("real/old.bin")), ExampleBytes());
    EXPECT_EQ(ReadAll(path("real/new.bin")), ExampleBytes());
    EXPECT_EQ(Entries(path("real")), (QStringList{"new.bin", "old.bin"}));
}

TEST_F(WritePictureBinTest, PipeIsWrittenInPlace) {
    const QByteArray fifo = QFile::encodeName(path("pipe"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    QByteArray received;
    std::thread reader([&] { received = ReadAll(path("pipe")); });
    const SaveOutcome o = saveExample("pipe");
    reader.join();
    EXPECT_FALSE(o.failed);
    EXPECT_EQ(received, ExampleBytes());
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(Entries(dir_.path()), QStringList{"pipe"});
}

TEST_F(WritePictureBinTest, UnclosedOutputIsDiscarded) {
    WriteAll(path("old.bin"), "old content");
    {
        OutputFile file(path("old.bin"), PictureMemoryLimit());
        file.write("new", 3);
    }
    EXPECT_EQ(ReadAll(path("old.bin")), "old content");
    EXPECT_EQ(Entries(dir_.path()), QStringList{"old.bin"});
}

}  // namespace
