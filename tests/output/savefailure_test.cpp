// Saves that fail for real: refused access, a full file-size limit, no free descriptors, a
// file in use. Each must report its code and message, set only the status texts it reached,
// and leave the old file byte for byte as it was, with no new file beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "output/picturebin.h"
#include "output/picturebinstream.h"
#include "platform/errors/exceptions.h"
#include "platform/files/fileservices.h"
#include "platform/files/signalcleanup.h"
#include "platform/limits/memorylimit.h"
#include "sanitized.h"
#include "saveoutcome.h"
#include "testpictures.h"

namespace {

const QByteArray kOldContent = QByteArray("the user's previous picture, kept whole ").repeated(8);

struct Expected {
    int code;
    const char* message;
    QStringList statuses;
};

class SaveFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The unprivileged user must reach into the folder.
        ASSERT_EQ(::chmod(native(dir_.path()).constData(), 0755), 0);
    }

    void TearDown() override {
        // Open the folders again, so that the temporary folder can go.
        for (const QString& name : Entries(dir_.path())) {
            ::chmod(native(path(name)).constData(), 0755);
        }
    }

    static QByteArray native(const QString& path) { return QFile::encodeName(path); }
    QString path(const QString& name) const { return dir_.filePath(name); }

    // A folder with the given mode holding "old.bin" (unless `withOldFile` is false) of the
    // given mode; both owned by whoever runs the test.
    QString makeFolder(const QString& name, mode_t folderMode, bool withOldFile,
                       mode_t fileMode = 0644) {
        const QString folder = path(name);
        EXPECT_TRUE(QDir(dir_.path()).mkdir(name));
        if (withOldFile) {
            WriteAll(folder + "/old.bin", kOldContent);
            EXPECT_EQ(::chmod(native(folder + "/old.bin").constData(), fileMode), 0);
        }
        EXPECT_EQ(::chmod(native(folder).constData(), folderMode), 0);
        return folder;
    }

    static SaveAction saveTo(const QString& target, int width = 64, int height = 4) {
        return [=](const StatusText& status) {
            const Picture rendition =
                LevelPicture(gmG8, ColorRows(height, std::vector<TColor>(width, 0x000000)));
            WritePictureBin(target, rendition, gmG8, width, height, status);
        };
    }

    static void expectFailure(const SaveOutcome& o, const Expected& e) {
        EXPECT_TRUE(o.failed);
        EXPECT_EQ(o.code, e.code);
        EXPECT_EQ(o.message, e.message);
        EXPECT_EQ(o.statuses, e.statuses);
    }

    // The old file as it was, and nothing new beside it.
    static void expectUntouched(const QString& folder) {
        EXPECT_EQ(ReadAll(folder + "/old.bin"), kOldContent);
        EXPECT_EQ(Entries(folder), QStringList{"old.bin"});
    }

    QTemporaryDir dir_;
};

const Expected kAccessDenied{5, "File access denied", {}};

// Modes that refuse the owner too, so that the cases hold for a test run without root.
constexpr mode_t kReadOnlyFolder = 0555;
constexpr mode_t kReadOnlyFile = 0444;

TEST_F(SaveFailureTest, ReadOnlyTargetFailsAtCreation) {
    const QString folder = makeFolder("open", 0777, true, kReadOnlyFile);
    expectFailure(RunSaveInChild(DropToNobody, saveTo(folder + "/old.bin")), kAccessDenied);
    expectUntouched(folder);
}

TEST_F(SaveFailureTest, TargetOfAnotherUserFailsAtCreation) {
    // Writable only by its owner, in a folder that anyone may write.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    const QString folder = makeFolder("shared", 0777, true, 0644);
    expectFailure(RunSaveInChild(DropToNobody, saveTo(folder + "/old.bin")), kAccessDenied);
    expectUntouched(folder);
}

TEST_F(SaveFailureTest, NewFileInAReadOnlyFolderFailsAtCreation) {
    const QString folder = makeFolder("closed", kReadOnlyFolder, true);
    expectFailure(RunSaveInChild(DropToNobody, saveTo(folder + "/new.bin")), kAccessDenied);
    expectUntouched(folder);
}

TEST_F(SaveFailureTest, WritableTargetInAReadOnlyFolderIsWrittenInPlace) {
    // No new file can be made beside it, so the target itself is written over, then cut to
    // the new length.
    const QString folder = makeFolder("closed", kReadOnlyFolder, true, 0666);
    const SaveOutcome o = RunSaveInChild(DropToNobody, saveTo(folder + "/old.bin", 9, 1));
    EXPECT_FALSE(o.failed) << o.message.toStdString();
    EXPECT_EQ(o.statuses, (QStringList{"Saving To File...", "Saving To File...Done"}));
    EXPECT_EQ(ReadAll(folder + "/old.bin"), Bytes({0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80}));
    EXPECT_EQ(Entries(folder), QStringList{"old.bin"});
}

TEST_F(SaveFailureTest, WriteInPlaceKeepsNoMoreOldBytesThanItsBound) {
    // Written over in place, the old bytes wait in memory: beyond the caller's bound the save
    // fails before anything is written; at the bound it goes ahead.
    const QString folder = makeFolder("closed", kReadOnlyFolder, true, 0666);
    const auto saveKeeping = [&](qint64 keepLimit) {
        return [=](const StatusText&) {
            OutputFile file(folder + "/old.bin", keepLimit);
            file.write("new", 3);
            file.close();
        };
    };
    expectFailure(RunSaveInChild(DropToNobody, saveKeeping(kOldContent.size() - 1)),
                  {0, "Out of system resources", {}});
    expectUntouched(folder);
    const SaveOutcome o = RunSaveInChild(DropToNobody, saveKeeping(kOldContent.size()));
    EXPECT_FALSE(o.failed) << o.message.toStdString();
    EXPECT_EQ(ReadAll(folder + "/old.bin"), "new");
}

// Lets the first `bytes` of any file through and then stops a write, as a full disk does.
bool LimitFileSize(rlim_t bytes) {
    const rlimit limit{bytes, bytes};
    return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

TEST_F(SaveFailureTest, FailedWriteInPlaceGivesTheOldFileBack) {
    // The folder takes no new file, so the target's own bytes are written over; the new file
    // (960 bytes) outgrows the old one (320 bytes) and the disk fills at 400 bytes.
    const QString folder = makeFolder("closed", kReadOnlyFolder, true, 0666);
    const auto nobodyOnAFullDisk = [] { return DropToNobody() && LimitFileSize(400); };
    expectFailure(RunSaveInChild(nobodyOnAFullDisk, saveTo(folder + "/old.bin", 64, 40)),
                  {101, "Disk full", {"Saving To File..."}});
    expectUntouched(folder);
}

TEST_F(SaveFailureTest, UnfinishedWriteInPlaceGivesTheOldFileBack) {
    // Whatever ends a save before it is closed: the old bytes and length come back.
    const QString folder = makeFolder("closed", kReadOnlyFolder, true, 0666);
    const SaveOutcome o = RunSaveInChild(DropToNobody, [&](const StatusText&) {
        OutputFile file(folder + "/old.bin", PictureMemoryLimit());
        const QByteArray longer(1000, 'n');
        file.write(longer.constData(), longer.size());
        throw Exception(QStringLiteral("stopped"));
    });
    EXPECT_EQ(o.message, "stopped");
    expectUntouched(folder);
}

// A streamed save of a `width` x `height` g8 rendition whose level index is x + y mod 8.
SaveAction StreamTo(const QString& target, int width, int height) {
    return [=](const StatusText&) {
        PictureBinStream stream(target, gmG8, width, height);
        std::vector<std::uint8_t> row(width);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                row[x] = std::uint8_t((x + y) % 8);
            }
            stream.putRow(row.data());
        }
        stream.close();
    };
}

TEST_F(SaveFailureTest, StreamedSaveInAReadOnlyFolderIsWrittenInPlaceAtItsPlaces) {
    // Rows go to their planes' places in the target's own bytes, then the file is cut to
    // length: the bytes of the whole-picture way.
    const QString folder = makeFolder("closed", kReadOnlyFolder, true, 0666);
    const SaveOutcome o = RunSaveInChild(DropToNobody, StreamTo(folder + "/old.bin", 9, 5));
    EXPECT_FALSE(o.failed) << o.message.toStdString();
    std::vector<std::vector<TColor>> rows;
    for (int y = 0; y < 5; ++y) {
        rows.emplace_back();
        for (int x = 0; x < 9; ++x) {
            rows.back().push_back(levels::kG8[(x + y) % 8]);
        }
    }
    EXPECT_EQ(ReadAll(folder + "/old.bin"), PackPictureBin(LevelPicture(gmG8, rows), gmG8, 9, 5));
    EXPECT_EQ(Entries(folder), QStringList{"old.bin"});
}

TEST_F(SaveFailureTest, StreamedSaveOnAFullDiskLeavesTheOldFile) {
    // Beside the target, and in its place: either way the disk fills after the first band.
    for (const mode_t folderMode : {mode_t(0777), kReadOnlyFolder}) {
        SCOPED_TRACE(folderMode);
        const QString folder = makeFolder(QString::number(folderMode), folderMode, true, 0666);
        const auto nobodyOnAFullDisk = [] { return DropToNobody() && LimitFileSize(300 * 1024); };
        expectFailure(RunSaveInChild(nobodyOnAFullDisk, StreamTo(folder + "/old.bin", 4000, 2000)),
                      {101, "Disk full", {}});
        expectUntouched(folder);
    }
}

TEST_F(SaveFailureTest, WriteOnlyTargetInAReadOnlyFolderIsRefused) {
    // Its old bytes cannot be read to be kept, so it is not written over at all.
    const QString folder = makeFolder("closed", kReadOnlyFolder, true, 0222);
    expectFailure(RunSaveInChild(DropToNobody, saveTo(folder + "/old.bin")), kAccessDenied);
    EXPECT_EQ(::chmod(native(folder + "/old.bin").constData(), 0644), 0);
    expectUntouched(folder);
}

class InterruptedSaveTest : public SaveFailureTest, public ::testing::WithParamInterface<int> {};

// Starts a save in a child that has installed the handlers, as the programs do, writes
// `bytes` bytes to `target`, then ends the child with `signal` there; gives its status.
int InterruptSave(const std::function<bool()>& prepare, const QString& target, int bytes,
                  int signal) {
    int ready[2];
    if (::pipe(ready) != 0) {
        return -1;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        if (!prepare()) {
            ::_exit(3);
        }
        RemoveUnfinishedFilesOn({SIGINT, SIGTERM, SIGHUP});
        OutputFile file(target, PictureMemoryLimit());
        const QByteArray some(bytes, 'n');
        file.write(some.constData(), some.size());
        [[maybe_unused]] const ssize_t told = ::write(ready[1], "w", 1);
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char c = 0;
    const bool reached = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    if (reached) {
        ::kill(pid, signal);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST_P(InterruptedSaveTest, EndsWithTheSignalLeavingNoNewFile) {
    const QString folder = makeFolder("open", 0755, true);
    const int status = InterruptSave([] { return true; }, folder + "/old.bin", 4096, GetParam());
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam());
    expectUntouched(folder);
}

TEST_P(InterruptedSaveTest, EndsWithTheSignalGivingAFileWrittenInPlaceItsBytesBack) {
    // The folder takes no new file: the target itself was being written over, and outgrown.
    const QString folder = makeFolder("closed", kReadOnlyFolder, true, 0666);
    const int status = InterruptSave(DropToNobody, folder + "/old.bin", 4096, GetParam());
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam());
    expectUntouched(folder);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedSaveTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(::sigabbrev_np(info.param)); });

TEST_F(SaveFailureTest, ShortWriteIsDiskFull) {
    // The file-size limit lets the first bytes through and then stops the write.
    const QString folder = makeFolder("limited", 0755, true);
    const auto limitFileSize = [] { return LimitFileSize(16); };
    expectFailure(RunSaveInChild(limitFileSize, saveTo(folder + "/old.bin")),
                  {101, "Disk full", {"Saving To File..."}});
    expectUntouched(folder);
}

TEST_F(SaveFailureTest, NoFreeDescriptorIsTooManyOpenFiles) {
    if (kSanitized) {
        // Their checks open descriptors of their own and report false errors without them.
        GTEST_SKIP() << "the sanitizers need free descriptors";
    }
    const QString folder = makeFolder("busy", 0755, true);
    const auto useAllDescriptors = [] {
        const rlimit limit{64, 64};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            return false;
        }
        while (::open("/dev/null", O_RDONLY) >= 0) {
        }
        return errno == EMFILE;
    };
    expectFailure(RunSaveInChild(useAllDescriptors, saveTo(folder + "/old.bin")),
                  {4, "Too many open files", {}});
    expectUntouched(folder);
}

TEST_F(SaveFailureTest, RunningProgramIsInUse) {
    // A program file cannot be written while it runs: the system's sharing conflict.
    const QString program = path("program");
    ASSERT_TRUE(QFile::copy("/bin/sleep", program));
    ASSERT_TRUE(
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray before = ReadAll(program);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(native(program).constData(), "program", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // Wait until the program runs from the file.
    const QString exe = QString("/proc/%1/exe").arg(pid);
    for (int i = 0; i < 500 && QFileInfo(exe).symLinkTarget() != program; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int probe = ::open(native(program).constData(), O_WRONLY);
    if (probe >= 0) {
        ::close(probe);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        GTEST_SKIP() << "this system lets a running program's file be written";
    }
    const SaveOutcome o = RunSave(saveTo(program));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    expectFailure(o, {32, "I/O error 32", {}});
    EXPECT_EQ(ReadAll(program), before);
    EXPECT_EQ(Entries(dir_.path()), QStringList{"program"});
}

}  // namespace
