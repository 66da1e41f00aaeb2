// The converter's streamed picture BIN files (rows read, converted and written as they come)
// against the whole-picture way, which a preview still takes: the same bytes, the same
// failures, and memory that does not grow with the picture's height.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "bmpbytes.h"
#include "formatpicture.h"
#include "programrun.h"

namespace {

Outcome RunConvert(const QString& folder, const QStringList& arguments) {
    const Outcome outcome =
        RunProgram({.arguments = Encoded(arguments), .folder = folder, .timeoutSeconds = 120});
    EXPECT_EQ(outcome.signal, 0);
    return outcome;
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

// Converts `inputs` with -m all and `options` both ways, into folders of their own, and
// requires the same exit, the same messages (the folders' names aside) and the same BIN files
// byte for byte.
void ExpectStreamedAsWhole(const QString& work, const QStringList& inputs,
                           const QStringList& options = {}) {
    const QString streamed = work + "/streamed";
    const QString whole = work + "/whole";
    const QStringList common = QStringList{"-q", "-m", "all"} + options;
    const Outcome s = RunConvert(work, common + QStringList{"-d", streamed} + inputs);
    const Outcome w = RunConvert(work, common + QStringList{"--preview", "-d", whole} + inputs);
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

// The tone options keep the streamed way, with the whole picture's bytes.
TEST(Streaming, ToneGivesTheWholePicturesBytes) {
    const QDir corpus(QStringLiteral(PENUMBRIX_BMPSUITE) + "/g");
    QStringList inputs;
    for (const QString& name : corpus.entryList({"*.bmp"}, QDir::Files, QDir::Name)) {
        inputs << corpus.filePath(name);
    }
    ASSERT_FALSE(inputs.isEmpty()) << "missing corpus " << corpus.path().toStdString();
    for (const QStringList& tone :
         {QStringList{"--gray", "luma", "--levels", "nearest"},
          QStringList{"--gamma", "2.2", "--contrast", "20", "--brightness", "-10"}}) {
        SCOPED_TRACE(tone.join(' ').toStdString());
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        ExpectStreamedAsWhole(work.path(), inputs, tone);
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

        // The bottom third of the rows stays; the rows above it are read after the cut.
        const QByteArray keep = QByteArray::number(bytes.size() - layout.pixels.size() * 2 / 3);
        const Outcome outcome =
            RunProgram({.arguments = Encoded({"-q", "-m", "all", input}),
                        .preload = PENUMBRIX_CUTINPUT,
                        .environment = {{"PENUMBRIX_TEST_CUT", QFile::encodeName(input)},
                                        {"PENUMBRIX_TEST_CUT_SIZE", keep}},
                        .folder = work.path()});

        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.err,
                  "penumbrix-convert: " + input.toLocal8Bit() + ": Stream read error.\n");
        EXPECT_LT(QFileInfo(input).size(), bytes.size()) << "the input was not cut";
        for (const char* mode : {"bw", "g4", "g8"}) {
            EXPECT_EQ(ReadFile(base + "." + mode + ".bin"), "old bytes") << mode;
        }
        EXPECT_EQ(QDir(work.path()).entryList({".penumbrix-*"}, QDir::Hidden | QDir::Files),
                  QStringList());
    }
}

TEST(Streaming, MemoryDoesNotGrowWithThePicture) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // 72 MB of pixels, which the whole-picture way held four times over.
    const QString input = WriteSparseBmp(work.filePath("big.bmp"), 6000, 4000);
    // The kernel's own accounting of the converter alone.
    const Outcome outcome = RunConvert(work.path(), {"-q", "-m", "all", input});
    const long peak = outcome.peakKilobytes;
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 60 * 1024) << "peak " << peak << " KiB";
    EXPECT_EQ(QFileInfo(work.filePath("big.g8.bin")).size(), 3 * 750 * 4000);
    // Black all over: every ink bit set.
    EXPECT_EQ(ReadFile(work.filePath("big.bw.bin")), QByteArray(750 * 4000, char(0xFF)));
}

// A 9 x 3 24-bit BMP file.
QByteArray SmallBmp() {
    BmpLayout layout(9, 3, 24);
    layout.pixels = QByteArray(3 * 28, '\x5a');
    return BmpBytes(layout);
}

}  // namespace

// --version and BMP files streamed into BIN files start without Qt Gui, which the other
// pictures' work loads in a module of its own; the loader's own account shows which.
TEST(Streaming, StartsWithoutQtGuiWhichOtherPicturesLoad) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    WriteFile(work.filePath("p.bmp"), SmallBmp());
    const auto loads = [&](const QStringList& arguments) {
        const Outcome outcome = RunProgram({.arguments = Encoded(arguments),
                                            .environment = {{"LD_DEBUG", "libs"}},
                                            .folder = work.path()});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        return outcome.err;
    };
    EXPECT_FALSE(loads({"--version"}).contains("libQt6Gui"));
    EXPECT_FALSE(loads({"-q", "-m", "all", "p.bmp"}).contains("libQt6Gui"));
    const QByteArray whole = loads({"-q", "-m", "g4", "--preview", "-d", "w", "p.bmp"});
    EXPECT_TRUE(whole.contains("penumbrix-pictures.so"));
    EXPECT_TRUE(whole.contains("libQt6Gui"));
}

// Without its module the converter still streams BMP files into BIN files; what needs the
// module fails, saying why, and the other inputs go on.
TEST(Streaming, WithoutItsModuleWholePicturesFailAndStreamsGoOn) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString alone = work.filePath("penumbrix-convert");
    ASSERT_TRUE(QFile::copy(ConverterPath(), alone));
    WriteFile(work.filePath("p.bmp"), SmallBmp());
    WriteFile(work.filePath("q.png"), ImageBytes(FormatPicture(), "PNG"));
    const Outcome outcome = RunProgram({.arguments = Encoded({"-m", "bw", "q.png", "p.bmp"}),
                                        .folder = work.path(),
                                        .program = alone});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.err.contains("q.png: Cannot load ")) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains("penumbrix-pictures.so")) << outcome.err.toStdString();
    EXPECT_TRUE(QFile::exists(work.filePath("p.bw.bin")));
    EXPECT_FALSE(QFile::exists(work.filePath("q.bw.bin")));
}
