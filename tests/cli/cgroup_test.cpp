// penumbrix-convert inside a real memory control group of 300 MB, as a container or a
// service with a memory limit runs it: picture BIN files of a picture of any size are made
// row by row, and a whole picture too large for the group (a preview needs one) is refused
// with "Out of system resources." instead of the kernel killing the process. Needs root and a
// cgroup file system that lets it make a group; skipped, with the reason, elsewhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>

#include "bmpbytes.h"
#include "pictures.h"
#include "programrun.h"
#include "sanitized.h"

namespace {

constexpr qint64 kGroupLimit = 300 * (qint64(1) << 20);

QByteArray ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

bool WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.flush();
}

// A memory control group of the test's own, with a limit, removed at the end.
class MemoryGroup {
public:
    explicit MemoryGroup(qint64 limit) {
        if (geteuid() != 0) {
            reason_ = "making a control group needs root";
            return;
        }
        QString v1Mount;
        QString v2Mount;
        for (const QByteArray& line :
             ReadText(QStringLiteral("/proc/self/mountinfo")).split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            const qsizetype dash = f.indexOf("-");
            if (dash < 6 || dash + 3 >= f.size()) {
                continue;
            }
            if (f[dash + 1] == "cgroup2" && f[3] == "/" &&
                ReadText(QString::fromLocal8Bit(f[4]) + "/cgroup.controllers")
                    .split(' ')
                    .contains("memory")) {
                v2Mount = QString::fromLocal8Bit(f[4]);
            } else if (f[dash + 1] == "cgroup" && f[3] == "/" &&
                       f[dash + 3].split(',').contains("memory")) {
                v1Mount = QString::fromLocal8Bit(f[4]);
            }
        }
        const bool v2 = !v2Mount.isEmpty();
        const QString mount = v2 ? v2Mount : v1Mount;
        if (mount.isEmpty()) {
            reason_ = "no cgroup file system with the memory controller is mounted";
            return;
        }
        const QString path = mount + QStringLiteral("/penumbrix-test-%1").arg(::getpid());
        if (::mkdir(QFile::encodeName(path).constData(), 0755) != 0) {
            reason_ = "cannot make a control group under " + mount.toStdString() + ": " +
                      std::strerror(errno);
            return;
        }
        path_ = path;
        if (v2) {
            WriteText(mount + "/cgroup.subtree_control", "+memory");  // may be on already
            WriteText(path + "/memory.swap.max", "0");
        }
        const QString limitFile = path + (v2 ? "/memory.max" : "/memory.limit_in_bytes");
        if (!WriteText(limitFile, QByteArray::number(limit)) ||
            ReadText(limitFile).toLongLong() > limit) {
            reason_ = "cannot set the group's memory limit in " + limitFile.toStdString();
            return;
        }
        procs_ = QFile::encodeName(path + "/cgroup.procs");
    }

    ~MemoryGroup() {
        if (!path_.isEmpty()) {
            ::rmdir(QFile::encodeName(path_).constData());
        }
    }

    MemoryGroup(const MemoryGroup&) = delete;
    MemoryGroup& operator=(const MemoryGroup&) = delete;

    bool ready() const { return !procs_.isEmpty(); }
    const std::string& reason() const { return reason_; }

    // What the child does to join the group before it runs the program; false (and the exit
    // with 125) if it cannot.
    std::function<bool()> joining() const {
        return [procs = procs_] {
            const int fd = ::open(procs.constData(), O_WRONLY);
            if (fd < 0 || ::write(fd, "0", 1) != 1) {
                return false;
            }
            ::close(fd);
            return true;
        };
    }

private:
    QString path_;
    QByteArray procs_;
    std::string reason_;
};

// Each test in a group of its own and a folder of its own; skipped where no group can be made.
class MemoryLimitedGroup : public ::testing::Test {
protected:
    void SetUp() override {
        if (!group_.ready()) {
            GTEST_SKIP() << group_.reason();
        }
        ASSERT_TRUE(dir_.isValid());
    }

    QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

    Outcome convertInGroup(const QString& input, const QStringList& options = {"-m", "bw"}) {
        return RunProgram({.arguments = Encoded(QStringList{"-q"} + options + QStringList{input}),
                           .prepare = group_.joining(),
                           .folder = dir_.path(),
                           .timeoutSeconds = 300});
    }

private:
    MemoryGroup group_{kGroupLimit};
    QTemporaryDir dir_;
};

TEST_F(MemoryLimitedGroup, LargePictureRefusedNotKilled) {
    // 10000 x 10000 pixels: 300 MB in the file, 400 MB decoded, in a group of 300 MB.
    const QString big = WriteSparseBmp(path("big.bmp"), 10000, 10000);
    const Outcome refused = convertInGroup(big, {"-m", "bw", "--preview"});
    ASSERT_EQ(refused.signal, 0) << "killed: a signal ended the converter";
    ASSERT_NE(refused.exitCode, 125) << "the child could not join the group";
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              "penumbrix-convert: " + big.toLocal8Bit() + ": Out of system resources.\n");
    EXPECT_FALSE(QFile::exists(path("big.bw.bin")));

    // The same group converts a picture that fits.
    const QString fits = path("fits.bmp");
    ASSERT_TRUE(Filled(640, 480, qRgb(255, 255, 255)).save(fits, "BMP"));
    const Outcome done = convertInGroup(fits);
    EXPECT_EQ(done.signal, 0);
    EXPECT_EQ(done.exitCode, 0) << done.err.toStdString();
    EXPECT_EQ(QFileInfo(path("fits.bw.bin")).size(), 640 / 8 * 480);
}

// A picture that fits the bound alone, but not with its renditions and the copies the options
// make: refused before it is loaded, where it was killed once its renditions were made. A
// picture with its work within the bound converts, also two at once.
TEST_F(MemoryLimitedGroup, PictureWithItsWorkBeyondTheGroupIsRefusedNotKilled) {
    const QString large = path("large.png");
    ASSERT_TRUE(Filled(6000, 6000, qRgb(128, 128, 128)).save(large, "PNG"));  // 144 MB decoded
    const QString fits = path("fits.png");
    const QString fitsToo = path("fits-too.png");
    ASSERT_TRUE(Filled(4000, 4000, qRgb(128, 128, 128)).save(fits, "PNG"));
    ASSERT_TRUE(QFile::copy(fits, fitsToo));

    const Outcome refused = convertInGroup(large, {"-m", "all"});
    ASSERT_EQ(refused.signal, 0) << "killed: a signal ended the converter";
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              "penumbrix-convert: " + large.toLocal8Bit() + ": Out of system resources.\n");
    EXPECT_FALSE(QFile::exists(path("large.bw.bin")));

    if (kSanitized) {
        GTEST_SKIP() << "Under the sanitizers the program and its picture helper, each with its "
                        "shadow memory and quarantine, take more than the group holds.";
    }
    const Outcome done = convertInGroup(fitsToo, {"-j", "2", "-m", "all", fits});
    EXPECT_EQ(done.signal, 0);
    EXPECT_EQ(done.exitCode, 0) << done.err.toStdString();
    EXPECT_EQ(QFileInfo(path("fits-too.g8.bin")).size(), 4000 / 8 * 4000 * 3);
}

// A sheet of one-pixel tiles as C source: a comment for each of 9 million tiles, 370 MB of text
// for a picture of 36 MB; refused before it is read, where the text filled the group.
TEST_F(MemoryLimitedGroup, SourceTextBeyondTheGroupIsRefusedNotKilled) {
    const QString sheet = path("sheet.png");
    ASSERT_TRUE(Filled(3000, 3000, qRgb(128, 128, 128)).save(sheet, "PNG"));
    const Outcome refused = convertInGroup(sheet, {"-m", "bw", "--tiles", "1x1", "-f", "c"});
    ASSERT_EQ(refused.signal, 0) << "killed: a signal ended the converter";
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              "penumbrix-convert: " + sheet.toLocal8Bit() + ": Out of system resources.\n");
    EXPECT_FALSE(QFile::exists(path("sheet.bw.h")));
}

// A bank keeps every sprite until the end: ten 2000 x 2000 pictures as C source in every mode
// hold 240 MB of text, and the bank's file as much again. Refused, where the group killed it.
TEST_F(MemoryLimitedGroup, BankBeyondTheGroupIsRefusedNotKilled) {
    if (kSanitized) {
        GTEST_SKIP() << "Under the sanitizers two inputs at once, each with its picture helper, "
                        "take more than the group holds before the bank does.";
    }
    QStringList arguments{"-m", "all", "-f", "c", "-o", path("sprites.h")};
    ASSERT_TRUE(Noise(Filled(2000, 2000, qRgb(128, 128, 128)), 1).save(path("s0.png"), "PNG"));
    arguments << path("s0.png");
    for (int i = 1; i < 10; ++i) {
        const QString sprite = path(qPrintable(QStringLiteral("s%1.png").arg(i)));
        ASSERT_TRUE(QFile::copy(path("s0.png"), sprite));
        arguments << sprite;
    }
    const QString last = arguments.takeLast();
    const Outcome refused = convertInGroup(last, arguments);
    ASSERT_EQ(refused.signal, 0) << "killed: a signal ended the converter";
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(": Out of system resources.\n")) << refused.err.toStdString();
    EXPECT_TRUE(QDir(path("")).entryList({"sprites*"}).isEmpty());
}

TEST_F(MemoryLimitedGroup, HugePictureStreamsItsBinFiles) {
    // 30000 x 30000 pixels: 2.7 GB in the file, nine times the group's limit.
    const QString huge = WriteSparseBmp(path("huge.bmp"), 30000, 30000);
    const Outcome done = convertInGroup(huge, {"-m", "bw"});
    ASSERT_EQ(done.signal, 0) << "killed: a signal ended the converter";
    ASSERT_NE(done.exitCode, 125) << "the child could not join the group";
    EXPECT_EQ(done.exitCode, 0) << done.err.toStdString();
    QFile bin(path("huge.bw.bin"));
    ASSERT_TRUE(bin.open(QIODevice::ReadOnly));
    EXPECT_EQ(bin.size(), qint64(30000) / 8 * 30000);
    // Black all over: every ink bit set, the last row's last byte too.
    ASSERT_TRUE(bin.seek(bin.size() - 3750));
    EXPECT_EQ(bin.read(3750), QByteArray(3750, char(0xFF)));
}

}  // namespace
