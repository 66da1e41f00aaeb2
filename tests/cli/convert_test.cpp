// penumbrix-convert run as a separate process, the way a build pipeline runs it.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QMap>

#include "cli/options.h"
#include "clifixture.h"
#include "examplepicture.h"
#include "pictures.h"

namespace {

TEST_F(Cli, WritesTheWorkedExampleInEveryModeReplacingOldFiles) {
    const QString input = writeBmp("example.bmp", ExamplePicture());
    writeFile("example.g4.bin", QByteArray(100, 'x'));

    const Outcome r = run({"-q", input});

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read("example.bw.bin"), kExampleBW);
    EXPECT_EQ(read("example.g4.bin"), kExampleG4);
    EXPECT_EQ(read("example.g8.bin"), kExampleG8);
}

struct FormatCase {
    const char* format;
    const char* output;
    QByteArray expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.format;
}

class CliFormats : public Cli, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(CliFormats, CarryExactlyTheBinBytes) {
    const FormatCase& c = GetParam();
    const QString input = writeBmp("example.bmp", ExamplePicture());

    const Outcome r = run({"-q", "-m", "g4", "-f", c.format, input});

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read(c.output), c.expected);
    EXPECT_EQ(files(), QStringList({"example.bmp", c.output}));
}

INSTANTIATE_TEST_SUITE_P(
    Example, CliFormats,
    ::testing::Values(
        FormatCase{"bin", "example.g4.bin", kExampleG4},
        FormatCase{"c", "example.g4.h",
                   "/* example_g4: picture BIN, width 10, height 2, planes 2 (plane 0 first), "
                   "bytes per row 2, plane size 4.\n"
                   "   Plane k is bit k of each pixel's ink (0 white .. 3 black); rows top "
                   "down; leftmost pixel in bit 7; fill bits 0. */\n"
                   "#ifndef EXAMPLE_G4_H\n"
                   "#define EXAMPLE_G4_H\n"
                   "\n"
                   "#define EXAMPLE_G4_WIDTH 10\n"
                   "#define EXAMPLE_G4_HEIGHT 2\n"
                   "#define EXAMPLE_G4_PLANES 2\n"
                   "#define EXAMPLE_G4_BYTES_PER_ROW 2\n"
                   "#define EXAMPLE_G4_PLANE_SIZE 4\n"
                   "\n"
                   "/* Plane k, for k from 0 to EXAMPLE_G4_PLANES - 1. */\n"
                   "#define EXAMPLE_G4_PLANE(k) (example_g4 + (k) * EXAMPLE_G4_PLANE_SIZE)\n"
                   "\n"
                   "static const unsigned char example_g4[8] = {\n"
                   "    /* plane 0 */\n"
                   "    0xAC, 0x80, 0x00, 0x40,\n"
                   "    /* plane 1 */\n"
                   "    0xCC, 0x40, 0x00, 0x40,\n"
                   "};\n"
                   "\n"
                   "#endif /* EXAMPLE_G4_H */\n"},
        FormatCase{"asm", "example.g4.asm",
                   "; example_g4: picture BIN, width 10, height 2, planes 2 (plane 0 first), "
                   "bytes per row 2, plane size 4.\n"
                   "; Plane k is bit k of each pixel's ink (0 white .. 3 black); rows top down; "
                   "leftmost pixel in bit 7; fill bits 0.\n"
                   "EXAMPLE_G4_WIDTH .equ 10\n"
                   "EXAMPLE_G4_HEIGHT .equ 2\n"
                   "EXAMPLE_G4_PLANES .equ 2\n"
                   "EXAMPLE_G4_BYTES_PER_ROW .equ 2\n"
                   "EXAMPLE_G4_PLANE_SIZE .equ 4\n"
                   "example_g4:\n"
                   "example_g4_plane0:\n"
                   "\t.db $AC, $80, $00, $40\n"
                   "example_g4_plane1:\n"
                   "\t.db $CC, $40, $00, $40\n"}),
    [](const auto& info) { return std::string(info.param.format); });

TEST_F(Cli, WritesToStandardOutputAndNothingElse) {
    const QString input = writeBmp("example.bmp", ExamplePicture());

    const Outcome r = run({"-q", "-m", "g8", "-o", "-", input});

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kExampleG8);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(files(), QStringList({"example.bmp"}));
}

TEST_F(Cli, OutputNamesTheFileAndItsPreview) {
    const QString input = writeBmp("example.bmp", ExamplePicture());

    const Outcome r = run({"-q", "-m", "bw", "--preview", "-o", path("sprite.dat"), input});

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(read("sprite.dat"), kExampleBW);
    EXPECT_EQ(files(), QStringList({"example.bmp", "sprite.dat", "sprite.png"}));
}

TEST_F(Cli, PreviewShowsTheRenditionsLevels) {
    const QString input = writeBmp("example.bmp", ExamplePicture());

    const Outcome r = run({"-q", "-m", "g4", "--preview", input});

    ASSERT_EQ(r.exitCode, 0);
    const QImage preview(path("example.g4.png"));
    ASSERT_EQ(preview.size(), QSize(10, 2));
    const QRgb row0[10] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000,
                           0x000000, 0xFFFFFF, 0xFFFFFF, 0xC0C0C0, 0x808080};
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(preview.pixel(x, 0) & 0xFFFFFF, row0[x]) << "x " << x;
        EXPECT_EQ(preview.pixel(x, 1) & 0xFFFFFF, x == 9 ? 0x000000u : 0xFFFFFFu) << "x " << x;
    }
}

class CliInfo : public Cli, public ::testing::WithParamInterface<int> {};

TEST_P(CliInfo, GivesTheFiguresAndWritesNothing) {
    const int width = GetParam();
    const int bytesPerRow = width <= 8 ? 1 : 2;
    const QString input = writeBmp("pic.bmp", Filled(width, 3, qRgb(255, 255, 255)));

    const Outcome r = run({"-q", "--info", input});

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(QString::fromUtf8(r.out),
              QStringLiteral("%1: width %2, height 3\n"
                             "  bw: planes 1, bytes per row %3, file size %4\n"
                             "  g4: planes 2, bytes per row %3, file size %5\n"
                             "  g8: planes 3, bytes per row %3, file size %6\n")
                  .arg(input)
                  .arg(width)
                  .arg(bytesPerRow)
                  .arg(3 * bytesPerRow)
                  .arg(6 * bytesPerRow)
                  .arg(9 * bytesPerRow));
    EXPECT_EQ(files(), QStringList({"pic.bmp"}));
}

INSTANTIATE_TEST_SUITE_P(Widths, CliInfo, ::testing::Values(1, 8, 9));

TEST_F(Cli, FailingInputsFailAloneAndAreNamed) {
    const QString first = writeBmp("first.bmp", ExamplePicture());
    const QString bad = writeFile("bad.bmp", "This is not a bitmap at all.");
    const QString icon = path("icon.ico");
    ASSERT_TRUE(ExamplePicture().save(icon, "ICO"));
    const QString last = writeBmp("more/last.bmp", ExamplePicture());

    const Outcome r = run({"-m", "g4", first, bad, icon, last});

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(QString::fromUtf8(r.err),
              QStringLiteral("penumbrix-convert: %1: Bitmap image is not valid.\n"
                             "penumbrix-convert: %2: Can only modify an image if it contains a "
                             "bitmap.\n"
                             "Converted 2 of 4 pictures into 2 files; 2 failed.\n")
                  .arg(bad, icon));
    EXPECT_EQ(read("first.g4.bin"), kExampleG4);
    EXPECT_EQ(read("more/last.g4.bin"), kExampleG4);
    EXPECT_EQ(files(), QStringList({"bad.bmp", "first.bmp", "first.g4.bin", "icon.ico"}));
}

// A metafile is a drawing, with no pixels to convert: refused before it is drawn, so neither
// one that crashes libwmf nor one that declares a huge picture is drawn; the inputs
// after it still convert.
TEST_F(Cli, MetafileIsRefusedBeforeItIsDrawn) {
    for (const char* name : {"regress-wmf-text-null.wmf", "regress-emf-huge-size.emf"}) {
        QFile file(QStringLiteral(PENUMBRIX_FUZZ_CORPUS "/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        writeFile(QLatin1String(name), file.readAll());
    }
    writeBmp("last.bmp", ExamplePicture());

    const Outcome r =
        run({"-m", "bw", "regress-wmf-text-null.wmf", "regress-emf-huge-size.emf", "last.bmp"});

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "penumbrix-convert: regress-wmf-text-null.wmf: Can only modify an image if it "
              "contains a bitmap.\n"
              "penumbrix-convert: regress-emf-huge-size.emf: Can only modify an image if it "
              "contains a bitmap.\n"
              "Converted 1 of 3 pictures into 1 file; 2 failed.\n");
    EXPECT_EQ(read("last.bw.bin"), kExampleBW);
}

TEST_F(Cli, FailedWriteNamesTheOutput) {
    const QString input = writeBmp("example.bmp", ExamplePicture());

    const Outcome r = run({"-q", "-m", "bw", "-o", path("missing/x.bin"), input});

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(
        QString::fromUtf8(r.err),
        QStringLiteral("penumbrix-convert: %1: Invalid filename.\n").arg(path("missing/x.bin")));
}

TEST_F(Cli, RefusesToReplaceAnOutputOfTheSameRun) {
    writeBmp("a/x.bmp", ExamplePicture());
    writeBmp("b/x.bmp", ExamplePicture());

    const Outcome r = run({"-q", "-m", "bw", "-d", "out", "a/x.bmp", "b/x.bmp"});

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "penumbrix-convert: b/x.bmp: out/x.bw.bin was already written for another "
              "input.\n");
    EXPECT_EQ(read("out/x.bw.bin"), kExampleBW);
}

// A picture that takes longer than the others, so that the inputs after it tend to finish
// first; small enough to leave this test process small (a later test measures a child of it).
QImage SlowPicture() {
    QImage image(1200, 800, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
        }
    }
    return image;
}

// The same batch in two folders: what one input at a time says and writes, and what several at
// once do, which must be the same, in the order of the arguments.
class CliJobs : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(one_.isValid());
        ASSERT_TRUE(many_.isValid());
        const QDir first(one_.path());
        ASSERT_TRUE(first.mkpath(QStringLiteral("a")));
        ASSERT_TRUE(SlowPicture().save(first.filePath(QStringLiteral("a/x.bmp")), "BMP"));
        ASSERT_TRUE(ExamplePicture().save(first.filePath(QStringLiteral("icon.ico")), "ICO"));
        for (const QTemporaryDir* dir : {&one_, &many_}) {
            const QDir folder(dir->path());
            ASSERT_TRUE(folder.mkpath(QStringLiteral("a")) && folder.mkpath(QStringLiteral("b")));
            ASSERT_TRUE(ExamplePicture().save(folder.filePath(QStringLiteral("b/x.bmp")), "BMP"));
            ASSERT_TRUE(
                ExamplePicture().save(folder.filePath(QStringLiteral("example.bmp")), "BMP"));
            // Saved once and copied: Qt's icons differ from one save to the next.
            for (const char* name : {"a/x.bmp", "icon.ico"}) {
                ASSERT_TRUE(dir == &one_ ||
                            QFile::copy(first.filePath(name), folder.filePath(name)));
            }
            QFile bad(folder.filePath(QStringLiteral("bad.bmp")));
            ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
            bad.write("This is not a bitmap at all.");
            QFile empty(folder.filePath(QStringLiteral("empty.bmp")));
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        }
    }

    static Outcome run(const QTemporaryDir& dir, const QStringList& arguments) {
        // "-" reads nothing
        return RunProgram(
            {.arguments = Encoded(arguments), .input = QByteArray(), .folder = dir.path()});
    }

    // Every file below the folder, by its relative name, with a digest of its bytes.
    static QMap<QString, QByteArray> filesIn(const QTemporaryDir& dir) {
        QMap<QString, QByteArray> files;
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            QCryptographicHash digest(QCryptographicHash::Sha256);
            digest.addData(&file);
            files.insert(QDir(dir.path()).relativeFilePath(file.fileName()),
                         digest.result().toHex());
        }
        return files;
    }

    QTemporaryDir one_;
    QTemporaryDir many_;
};

const QStringList kBatch = {"a/x.bmp",     "bad.bmp",  "-",         "example.bmp",
                            "missing.bmp", "icon.ico", "empty.bmp", "b/x.bmp"};

TEST_P(CliJobs, SayAndWriteWhatOneAtATimeDoesInTheOrderOfTheArguments) {
    const QString format = QString::fromLatin1(GetParam());
    const QStringList options = {"--verbose", "-m", "bw", "-f", format, "-d", "out"};
    const Outcome one = run(one_, QStringList{"-j", "1"} + options + kBatch);
    const Outcome many = run(many_, QStringList{"-j", "4"} + options + kBatch);

    const QString extension = format == QLatin1String("c") ? QStringLiteral("h") : format;
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_EQ(QString::fromUtf8(one.err),
              QStringLiteral("Wrote out/x.bw.%1\n"
                             "penumbrix-convert: bad.bmp: Bitmap image is not valid.\n"
                             "penumbrix-convert: standard input: Stream read error.\n"
                             "Wrote out/example.bw.%1\n"
                             "penumbrix-convert: missing.bmp: Cannot open file missing.bmp.\n"
                             "penumbrix-convert: icon.ico: Can only modify an image if it "
                             "contains a bitmap.\n"
                             "Wrote out/empty.bw.%1\n"
                             "penumbrix-convert: b/x.bmp: out/x.bw.%1 was already written for "
                             "another input.\n"
                             "Converted 3 of 8 pictures into 3 files in out; 1 empty picture; "
                             "5 failed.\n")
                  .arg(extension));
    EXPECT_EQ(many.exitCode, one.exitCode);
    EXPECT_EQ(many.err, one.err);
    EXPECT_EQ(many.out, "");
    EXPECT_EQ(filesIn(many_), filesIn(one_));
    EXPECT_GE(QFileInfo(QDir(many_.path()).filePath("out/x.bw." + extension)).size(), 150 * 800)
        << "the first input's file, not the later one's";
}

INSTANTIATE_TEST_SUITE_P(Formats, CliJobs, ::testing::Values("bin", "c"));

TEST_F(CliJobs, InfoComesInTheOrderOfTheArguments) {
    const QStringList batch = {"a/x.bmp", "bad.bmp", "example.bmp", "b/x.bmp", "empty.bmp"};
    const Outcome one = run(one_, QStringList{"-j", "1", "-i", "-m", "bw"} + batch);
    const Outcome many = run(many_, QStringList{"--jobs", "3", "-i", "-m", "bw"} + batch);

    EXPECT_EQ(one.exitCode, 1);
    EXPECT_EQ(one.out,
              "a/x.bmp: width 1200, height 800\n"
              "  bw: planes 1, bytes per row 150, file size 120000\n"
              "example.bmp: width 10, height 2\n"
              "  bw: planes 1, bytes per row 2, file size 4\n"
              "b/x.bmp: width 10, height 2\n"
              "  bw: planes 1, bytes per row 2, file size 4\n"
              "empty.bmp: width 0, height 0\n"
              "  bw: planes 1, bytes per row 0, file size 0\n");
    EXPECT_EQ(one.err,
              "penumbrix-convert: bad.bmp: Bitmap image is not valid.\n"
              "Read 4 of 5 pictures; 1 empty picture; 1 failed.\n");
    EXPECT_EQ(many.exitCode, one.exitCode);
    EXPECT_EQ(many.out, one.out);
    EXPECT_EQ(many.err, one.err);
}

// An earlier input that claimed a file but failed before writing it leaves it to a later one,
// as one at a time.
TEST_F(CliJobs, FileOfAFailedEarlierInputIsLeftToALaterOne) {
    const QDir folder(many_.path());
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("a/x.bmp"))));
    ASSERT_TRUE(QFile::copy(folder.filePath(QStringLiteral("bad.bmp")),
                            folder.filePath(QStringLiteral("a/x.bmp"))));

    const Outcome r = run(many_, {"-j", "2", "-m", "bw", "-d", "out", "a/x.bmp", "b/x.bmp"});

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "penumbrix-convert: a/x.bmp: Bitmap image is not valid.\n"
              "Converted 1 of 2 pictures into 1 file in out; 1 failed.\n");
    QFile written(QDir(many_.path()).filePath("out/x.bw.bin"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), kExampleBW);
}

TEST_F(Cli, TakesNamesWithSpacesNonAsciiAndLeadingDashes) {
    const QString name = QStringLiteral("-odd näme ✓.bmp");
    writeBmp(name, ExamplePicture());

    const Outcome r = run({"-q", "-m", "bw", "-d", "out put", "--", name});

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read(QStringLiteral("out put/-odd näme ✓.bw.bin")), kExampleBW);
}

TEST_F(Cli, OutputFolderThatCannotBeCreatedFailsTheRun) {
    const QString input = writeBmp("example.bmp", ExamplePicture());
    writeFile("plain", "a file, not a folder");

    const Outcome r = run({"-q", "-d", path("plain/sub"), input});

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(
        QString::fromUtf8(r.err),
        QStringLiteral("penumbrix-convert: %1: Cannot create folder.\n").arg(path("plain/sub")));
    EXPECT_EQ(files(), QStringList({"example.bmp", "plain"}));
}

TEST_F(Cli, PrintsItsVersion) {
    const Outcome r = run({"--version"});

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "penumbrix-convert " PENUMBRIX_VERSION "\n");
}

struct UsageCase {
    const char* name;
    QStringList arguments;
    const char* complaint;  // exactly, after the program's name
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.arguments.join(' ').toStdString();
}

class CliUsage : public Cli, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, IsRefusedWithAHintAndWritesNothing) {
    writeBmp("a.bmp", ExamplePicture());
    writeBmp("b.bmp", ExamplePicture());

    const Outcome r = run(GetParam().arguments);

    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.toStdString(), std::string("penumbrix-convert: ") + GetParam().complaint +
                                       "\nTry 'penumbrix-convert --help' for more information.\n");
    EXPECT_EQ(files(), QStringList({"a.bmp", "b.bmp"}));
}

// The same refusal from the parser itself, without the program around it.
TEST_P(CliUsage, ParserGivesTheComplaint) {
    const ParsedCommandLine parsed =
        ParseCommandLine(QStringList{"penumbrix-convert"} + GetParam().arguments);

    EXPECT_EQ(parsed.action, ParsedCommandLine::Action::UsageError);
    EXPECT_EQ(parsed.text.toStdString(), GetParam().complaint);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, CliUsage,
    ::testing::Values(
        UsageCase{"NoArguments", {}, "No input file."},
        UsageCase{"NoInput", {"-q"}, "No input file."},
        UsageCase{"UnknownOption", {"--bogus", "a.bmp"}, "Unknown option 'bogus'."},
        UsageCase{
            "UnknownMode", {"-m", "g16", "a.bmp"}, "Unknown mode 'g16': use bw, g4, g8 or all."},
        UsageCase{"UnknownFormat",
                  {"-f", "pdf", "a.bmp"},
                  "Unknown format 'pdf': use bin, c, asm or var."},
        UsageCase{"MissingValue", {"a.bmp", "-m"}, "Missing value after '-m'."},
        UsageCase{"OutputForAllModes",
                  {"-o", "x.bin", "a.bmp"},
                  "--output with one FILE needs one mode (bw, g4 or g8)."},
        UsageCase{"BankOfVariables",
                  {"-m", "bw", "-f", "var", "--calc", "ti89", "-o", "x.89i", "a.bmp", "b.bmp"},
                  "--output with several FILEs writes a bank: use --format bin, c or asm."},
        UsageCase{"BankToStandardOutput",
                  {"-m", "bw", "-f", "c", "-o", "-", "a.bmp", "b.bmp"},
                  "A bank (several FILEs with --output) needs an output file, not standard "
                  "output."},
        UsageCase{"BankWithPreview",
                  {"-m", "bw", "--preview", "-o", "x.bin", "a.bmp", "b.bmp"},
                  "--preview writes beside each output: a bank (several FILEs with --output) "
                  "takes none."},
        UsageCase{"IndexWithoutBank",
                  {"-m", "bw", "--index", "-o", "x.bin", "a.bmp"},
                  "--index needs a BIN bank: --format bin and several FILEs with --output."},
        UsageCase{"IndexOfSourceBank",
                  {"-m", "bw", "-f", "c", "--index", "-o", "x.h", "a.bmp", "b.bmp"},
                  "--index needs a BIN bank: --format bin and several FILEs with --output."},
        UsageCase{"OutputAndDirectory",
                  {"-m", "bw", "-o", "x.bin", "-d", "out", "a.bmp"},
                  "--output and --directory exclude each other."},
        UsageCase{"EmptyOutput", {"-m", "bw", "-o", "", "a.bmp"}, "The output name is empty."},
        UsageCase{"PreviewOfStandardOutput",
                  {"-m", "bw", "-o", "-", "--preview", "a.bmp"},
                  "--preview needs an output file, not standard output."},
        UsageCase{
            "InfoWithFormat",
            {"-i", "-f", "c", "a.bmp"},
            "--info writes nothing: it takes no --output, --directory, --format or --preview."},
        UsageCase{"UnknownAsmStyle",
                  {"-f", "asm", "--asm-style", "nasm", "a.bmp"},
                  "Unknown asm style 'nasm': use tasm, z80, gas or motorola."},
        UsageCase{"AsmStyleWithoutAsm",
                  {"-f", "c", "--asm-style", "z80", "a.bmp"},
                  "--asm-style needs --format asm."},
        UsageCase{"RowsOfBin", {"--rows", "a.bmp"}, "--rows needs --format c or asm."},
        UsageCase{"NameOfBin", {"-n", "ship", "a.bmp"}, "--name needs --format c or asm."},
        UsageCase{"NameEmpty",
                  {"-f", "c", "-n", "", "a.bmp"},
                  "Invalid name '': use an ASCII letter or underscore, then ASCII letters, digits "
                  "and underscores."},
        UsageCase{"NameLeadingDigit",
                  {"-f", "c", "-n", "2ship", "a.bmp"},
                  "Invalid name '2ship': use an ASCII letter or underscore, then ASCII letters, "
                  "digits and underscores."},
        UsageCase{"NameWithDash",
                  {"-f", "asm", "-n", "my-ship", "a.bmp"},
                  "Invalid name 'my-ship': use an ASCII letter or underscore, then ASCII letters, "
                  "digits and underscores."},
        UsageCase{"NameWithSpace",
                  {"-f", "asm", "-n", "my ship", "a.bmp"},
                  "Invalid name 'my ship': use an ASCII letter or underscore, then ASCII letters, "
                  "digits and underscores."},
        UsageCase{"NameNotAscii",
                  {"-f", "c", "-n", "sch\u00f6n", "a.bmp"},
                  "Invalid name 'sch\u00f6n': use an ASCII letter or underscore, then ASCII "
                  "letters, digits and underscores."},
        UsageCase{"NameCKeyword",
                  {"-f", "c", "-n", "int", "a.bmp"},
                  "The name 'int' is reserved in this output (a keyword, a standard name, a "
                  "register or an instruction): choose another."},
        UsageCase{"NameZ80Register",
                  {"-f", "asm", "-n", "HL", "a.bmp"},
                  "The name 'HL' is reserved in this output (a keyword, a standard name, a "
                  "register or an instruction): choose another."},
        UsageCase{"NameZ80Instruction",
                  {"-f", "asm", "--asm-style", "z80", "-n", "ld", "a.bmp"},
                  "The name 'ld' is reserved in this output (a keyword, a standard name, a "
                  "register or an instruction): choose another."},
        UsageCase{"Name68kRegister",
                  {"-f", "asm", "--asm-style", "motorola", "-n", "d0", "a.bmp"},
                  "The name 'd0' is reserved in this output (a keyword, a standard name, a "
                  "register or an instruction): choose another."},
        UsageCase{"QuietAndVerbose",
                  {"-q", "--verbose", "a.bmp"},
                  "--quiet and --verbose exclude each other."},
        UsageCase{"StandardInputTwice",
                  {"-m", "bw", "-", "a.bmp", "-"},
                  "Standard input (-) can be read only once."},
        UsageCase{"FitWithoutHeight",
                  {"--fit", "128", "a.bmp"},
                  "Invalid size '128' for --fit: use WIDTHxHEIGHT, for example 128x64."},
        UsageCase{"FitOfZero",
                  {"--fit", "0x64", "a.bmp"},
                  "Invalid size '0x64' for --fit: use WIDTHxHEIGHT, for example 128x64."},
        UsageCase{"TilesTooLarge",
                  {"--tiles", "40000x8", "a.bmp"},
                  "Invalid size '40000x8' for --tiles: use WIDTHxHEIGHT, for example 16x16."},
        UsageCase{"BackgroundShortHex",
                  {"--background", "#fff", "a.bmp"},
                  "Unknown colour '#fff': use a name such as white, or #RRGGBB."},
        UsageCase{"BackgroundUnknownName",
                  {"--background", "ink", "a.bmp"},
                  "Unknown colour 'ink': use a name such as white, or #RRGGBB."},
        UsageCase{"UnknownDither",
                  {"--dither", "random", "a.bmp"},
                  "Unknown dithering 'random': use none, floyd-steinberg, atkinson or ordered."},
        UsageCase{"MaskOfStandardOutput",
                  {"-m", "bw", "--mask", "-o", "-", "a.bmp"},
                  "--mask needs an output file, not standard output."},
        UsageCase{"NoJobs", {"-j", "0", "a.bmp"}, "Invalid number of jobs '0': use 1 or more."},
        UsageCase{
            "NegativeJobs", {"--jobs=-2", "a.bmp"}, "Invalid number of jobs '-2': use 1 or more."},
        UsageCase{
            "JobsNotANumber", {"-j", "x", "a.bmp"}, "Invalid number of jobs 'x': use 1 or more."},
        UsageCase{"JobsMissing", {"a.bmp", "-j"}, "Missing value after '-j'."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cli, NameSetsTheLabelOfOneInputWithTheModeWhenThereAreSeveral) {
    const QString input = writeBmp("example.bmp", ExamplePicture());

    ASSERT_EQ(run({"-q", "-m", "g4", "-f", "asm", "-n", "ship", input}).exitCode, 0);
    const QByteArray one = read("example.g4.asm");
    EXPECT_NE(one.indexOf("\nSHIP_WIDTH .equ 10\n"), -1) << one.toStdString();
    EXPECT_NE(one.indexOf("\nship:\nship_plane0:\n"), -1) << one.toStdString();

    ASSERT_EQ(run({"-q", "-f", "c", "-n", "ship", input}).exitCode, 0);
    for (const char* mode : {"bw", "g4", "g8"}) {
        const QString header = QString::fromLatin1(read(QStringLiteral("example.%1.h").arg(mode)));
        EXPECT_NE(header.indexOf(QStringLiteral("static const unsigned char ship_%1[").arg(mode)),
                  -1)
            << header.toStdString();
        EXPECT_NE(header.indexOf(
                      QStringLiteral("#ifndef SHIP_%1_H").arg(QString::fromLatin1(mode).toUpper())),
                  -1);
    }
}

TEST_F(Cli, NameFromTheOutputFileAvoidsReservedWords) {
    const QString input = writeBmp("example.bmp", ExamplePicture());

    ASSERT_EQ(run({"-q", "-m", "bw", "-f", "asm", "-o", "ld.asm", input}).exitCode, 0);
    ASSERT_EQ(run({"-q", "-m", "bw", "-f", "c", "-o", "int.h", input}).exitCode, 0);
    ASSERT_EQ(run({"-q", "-m", "bw", "-f", "c", "-o", "ld.h", input}).exitCode, 0);

    EXPECT_NE(read("ld.asm").indexOf("\npic_ld:\n"), -1);
    EXPECT_NE(read("int.h").indexOf("unsigned char pic_int["), -1);
    EXPECT_NE(read("ld.h").indexOf("unsigned char ld["), -1);  // no keyword in C
}

TEST_F(Cli, NameLeavesSeveralInputsTheirOwnNames) {
    writeBmp("a.bmp", ExamplePicture());
    writeBmp("b.bmp", ExamplePicture());

    const Outcome r = run({"-q", "-m", "bw", "-f", "asm", "-n", "ship", "a.bmp", "b.bmp"});

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(read("a.bw.asm").indexOf("\na_bw:\n"), -1);
    EXPECT_NE(read("b.bw.asm").indexOf("\nb_bw:\n"), -1);
}

TEST_F(Cli, VerboseNamesEachFileAndTheSummaryTheirFolder) {
    const QString input = writeBmp("example.bmp", ExamplePicture());

    const Outcome r = run({"--verbose", "-m", "g4", "--preview", "-d", "out", "example.bmp"});

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Wrote out/example.g4.bin\n"
              "Wrote out/example.g4.png\n"
              "Converted 1 picture into 2 files in out.\n");
    EXPECT_EQ(read("out/example.g4.bin"), kExampleG4);
}

TEST_F(Cli, SummaryNamesNoFolderWhenOutputsAreBesideTheirInputs) {
    writeBmp("a/x.bmp", ExamplePicture());
    writeBmp("b/y.bmp", ExamplePicture());

    EXPECT_EQ(run({"-m", "bw", "a/x.bmp", "b/y.bmp"}).err, "Converted 2 pictures into 2 files.\n");
    EXPECT_EQ(run({"-m", "bw", "-d", "a", "a/x.bmp"}).err, "Converted 1 picture into 1 file.\n");
    EXPECT_EQ(run({"-m", "bw", "-o", "a/z.bin", "a/x.bmp"}).err,
              "Converted 1 picture into 1 file.\n");
    EXPECT_EQ(run({"-m", "bw", "-o", "z.bin", "a/x.bmp"}).err,
              "Converted 1 picture into 1 file in ..\n");
}

TEST_F(Cli, EmptyPictureIsConvertedAndCountedInTheSummary) {
    writeFile("empty.bmp", "");
    writeBmp("example.bmp", ExamplePicture());

    const Outcome r = run({"-f", "asm", "-d", "out", "empty.bmp", "example.bmp"});

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "Converted 2 pictures into 6 files in out; 1 empty picture.\n");
    EXPECT_NE(read("out/empty.g8.asm").indexOf("\nempty_g8_plane2:\n"), -1);
    EXPECT_EQ(read("out/empty.g8.asm").indexOf("\t.db"), -1);
}

}  // namespace
