// The converter's streamed picture BIN files (rows read, converted and written as they come)
// against the whole-picture way, which a preview still takes: the same bytes, the same
// failures, and memory that does not grow with the picture's height.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include "bmpbytes.h"

namespace {

struct Result {
    int exitCode = -1;
    QByteArray err;
};

Result RunConvert(const QString& folder, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(PENUMBRIX_CONVERT), arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), process.readAllStandardError()};
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The BIN files of a folder by name.
QStringList BinFiles(const QString& folder) {
    return QDir(folder).entryList({"*.bin"}, QDir::Files, QDir::Name);
}

// Converts `inputs` with -m all both ways, into folders of their own, and requires the same
// exit, the same messages (the folders' names aside) and the same BIN files byte for byte.
void ExpectStreamedAsWhole(const QString& work, const QStringList& inputs) {
    const QString streamed = work + "/streamed";
    const QString whole = work + "/whole";
    const Result s = RunConvert(work, QStringList{"-q", "-m", "all", "-d", streamed} + inputs);
    const Result w =
        RunConvert(work, QStringList{"-q", "-m", "all", "--preview", "-d", whole} + inputs);
    EXPECT_EQ(s.exitCode, w.exitCode);
    EXPECT_EQ(QString::fromUtf8(s.err).replace(streamed, "OUT").toStdString(),
              QString::fromUtf8(w.err).replace(whole, "OUT").toStdString());
    const QStringList names = BinFiles(whole);
    EXPECT_EQ(BinFiles(streamed), names);
    EXPECT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        EXPECT_EQ(ReadFile(streamed + "/" + name), ReadFile(whole + "/" + name))
            << name.toStdString();
    }
}

TEST(Streaming, CorpusGivesTheWholePicturesBytes) {
    for (const char* set : {"g", "q", "b"}) {
        SCOPED_TRACE(set);
        const QDir corpus(QStringLiteral(PENUMBRIX_BMPSUITE) + "/" + set);
        const QStringList names = corpus.entryList({"*.bmp"}, QDir::Files, QDir::Name);
        ASSERT_FALSE(names.isEmpty()) << "missing corpus " << corpus.path().toStdString();
        QStringList inputs;
        for (const QString& name : names) {
            inputs << corpus.filePath(name);
        }
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        ExpectStreamedAsWhole(work.path(), inputs);
    }
}

// Rows top to bottom of `width` x `height` pixels, stored the way `layout` asks.
QByteArray Pixels(int width, int height, int bits, bool topDown) {
    const int stride = (width * bits + 31) / 32 * 4;
    QByteArray stored(qsizetype(stride) * height, '\0');
    for (int y = 0; y < height; ++y) {
        char* row = stored.data() + qsizetype(topDown ? y : height - 1 - y) * stride;
        for (int i = 0; i < width * bits / 8 + 1 && i < stride; ++i) {
            row[i] = char((y * 37 + i * 101 + (i * i) % 17) & 0xFF);  // every band turns up
        }
    }
    return stored;
}

TEST(Streaming, OddSizesBothRowOrdersAndPalettesGiveTheWholePicturesBytes) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    QStringList inputs;
    QList<QRgb> palette;
    for (int i = 0; i < 256; ++i) {
        palette << qRgb(i, (i * 7) & 0xFF, 255 - i);
    }
    for (int width : {1, 7, 8, 9, 333}) {
        for (int height : {1, 2, 3, 150}) {
            for (bool topDown : {false, true}) {
                for (int bits : {1, 4, 8, 24, 32}) {
                    BmpLayout layout(width, topDown ? -height : height, quint16(bits));
                    if (bits <= 8) {
                        // A short table: indexes past it are black.
                        layout.palette = palette.mid(0, (1 << bits) - (bits == 8 ? 56 : 0));
                    }
                    layout.pixels = Pixels(width, height, bits, topDown);
                    const QString name = work.filePath(QStringLiteral("p%1x%2%3-%4.bmp")
                                                           .arg(width)
                                                           .arg(height)
                                                           .arg(topDown ? "t" : "b")
                                                           .arg(bits));
                    WriteFile(name, BmpBytes(layout));
                    inputs << name;
                }
            }
        }
    }
    // Run-length pictures with a delta that skips pixels, an end of line and an early end.
    for (quint32 compression : {1u, 2u}) {
        BmpLayout layout(9, 5, compression == 1 ? 8 : 4, compression);
        layout.palette = palette.mid(0, compression == 1 ? 256 : 16);
        layout.pixels = QByteArray::fromHex(compression == 1 ? "0305 0000 0002020103c8 0001"
                                                             : "0356 0000 0002020103c8 0001");
        const QString name = work.filePath(QStringLiteral("rle%1.bmp").arg(compression));
        WriteFile(name, BmpBytes(layout));
        inputs << name;
    }
    ExpectStreamedAsWhole(work.path(), inputs);
}

// The input shrinks after the first band of rows went to the new files: the old targets stay
// and no new file is left behind.
TEST(Streaming, FileCutShortMidStreamLeavesTheOldTargets) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    QList<QRgb> palette;
    for (int i = 0; i < 256; ++i) {
        palette << qRgb(i, i, i);
    }
    for (const quint16 bits : {quint16(24), quint16(8)}) {
        SCOPED_TRACE(bits);
        const int width = 4000;
        const int height = 1000;  // several bands of rows: the first is written before the cut
        BmpLayout layout(width, height, bits);
        if (bits == 8) {
            layout.palette = palette;
        }
        layout.pixels = Pixels(width, height, bits, false);
        const QByteArray bytes = BmpBytes(layout);
        const QString input = work.filePath(QStringLiteral("cut%1.bmp").arg(bits));
        WriteFile(input, bytes);
        const QString base = input.chopped(4);
        for (const char* mode : {"bw", "g4", "g8"}) {
            WriteFile(base + "." + mode + ".bin", "old bytes");
        }

        QProcess process;
        process.setWorkingDirectory(work.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", PENUMBRIX_CUTINPUT);
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        env.insert("PENUMBRIX_TEST_CUT", input);
        // The bottom third of the rows stays; the rows above it are read after the cut.
        env.insert("PENUMBRIX_TEST_CUT_SIZE",
                   QString::number(bytes.size() - layout.pixels.size() * 2 / 3));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PENUMBRIX_CONVERT), {"-q", "-m", "all", input});
        ASSERT_TRUE(process.waitForFinished(60000));

        EXPECT_EQ(process.exitCode(), 1);
        EXPECT_EQ(process.readAllStandardError(),
                  "penumbrix-convert: " + input.toLocal8Bit() + ": Stream read error.\n");
        EXPECT_LT(QFileInfo(input).size(), bytes.size()) << "the input was not cut";
        for (const char* mode : {"bw", "g4", "g8"}) {
            EXPECT_EQ(ReadFile(base + "." + mode + ".bin"), "old bytes") << mode;
        }
        EXPECT_EQ(QDir(work.path()).entryList({".penumbrix-*"}, QDir::Hidden | QDir::Files),
                  QStringList());
    }
}

// The headers of a 24-bit BMP of the size; its pixels are left to a sparse end of file.
QString SparseBmp(const QString& path, qint32 width, qint32 height) {
    BmpLayout layout(width, height, 24);
    QByteArray headers = BmpBytes(layout);
    const qint64 pixelBytes = qint64((width * 3 + 3) / 4 * 4) * height;
    qToLittleEndian<quint32>(quint32(headers.size() + pixelBytes),
                             reinterpret_cast<uchar*>(headers.data()) + 2);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(headers), headers.size());
    EXPECT_TRUE(file.resize(headers.size() + pixelBytes));
    return path;
}

// Peak memory of the converter, run as a child of a child of its own so that no other child
// of this test counts, from the kernel's own accounting.
qint64 PeakKilobytes(const QString& folder, const QStringList& arguments, int* exitCode) {
    QByteArrayList args{QByteArray(PENUMBRIX_CONVERT)};
    for (const QString& a : arguments) {
        args << a.toLocal8Bit();
    }
    std::vector<char*> argv;
    for (QByteArray& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const QByteArray dir = folder.toLocal8Bit();
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The middle child waits for the converter and reports its peak.
        ::close(pipeFd[0]);
        const pid_t convert = ::fork();
        if (convert == 0) {
            if (::chdir(dir.constData()) != 0) {
                ::_exit(126);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(convert, &status, 0);
        struct rusage usage {};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        const long report[2] = {usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
        [[maybe_unused]] const ssize_t n = ::write(pipeFd[1], report, sizeof report);
        ::_exit(0);
    }
    ::close(pipeFd[1]);
    long report[2] = {-1, -1};
    const ssize_t n = ::read(pipeFd[0], report, sizeof report);
    ::close(pipeFd[0]);
    ::waitpid(pid, nullptr, 0);
    *exitCode = n == sizeof report ? int(report[1]) : -1;
    return n == sizeof report ? report[0] : -1;
}

TEST(Streaming, MemoryDoesNotGrowWithThePicture) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // 72 MB of pixels, which the whole-picture way held four times over.
    const QString input = SparseBmp(work.filePath("big.bmp"), 6000, 4000);
    int exitCode = -1;
    const qint64 peak = PeakKilobytes(work.path(), {"-q", "-m", "all", input}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 60 * 1024) << "peak " << peak << " KiB";
    EXPECT_EQ(QFileInfo(work.filePath("big.g8.bin")).size(), 3 * 750 * 4000);
    // Black all over: every ink bit set.
    EXPECT_EQ(ReadFile(work.filePath("big.bw.bin")), QByteArray(750 * 4000, char(0xFF)));
}

}  // namespace
