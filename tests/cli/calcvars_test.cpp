// --format var end to end: which files each calculator gets, their variables' names, and that
// their planes are exactly the picture BIN file's; and the options' refusals.
#include <gtest/gtest.h>

#include "cli/options.h"
#include "clifixture.h"
#include "examplepicture.h"
#include "output/calcvars.h"

namespace {

QByteArray Comment(const char* input) {
    return QByteArray("penumbrix-convert: ") + input;
}

class CalcVarsCli : public Cli {};

TEST_F(CalcVarsCli, GrayPlanesBecomeOneGroupOfPics) {
    writeBmp("ship.bmp", ExamplePicture());
    const Outcome r = run({"-q", "-m", "g4", "-f", "var", "--calc", "ti89", "ship.bmp"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(files(), QStringList({"ship.bmp", "ship.g4.89g"}));
    const std::vector<CalcVariable> pics =
        PlaneVariables(Calculator::Ti89, {"ship"}, kExampleG4, 2, 10, 2);
    EXPECT_EQ(pics[0].name + pics[1].name, "shiplshipd");
    EXPECT_EQ(read("ship.g4.89g"),
              CalcVariableFile({Calculator::Ti89, "main", Comment("ship.bmp"), false}, pics, true));
}

TEST_F(CalcVarsCli, SingleFilesTakeTheNameFolderAndArchiveAskedFor) {
    writeBmp("ship.bmp", ExamplePicture());
    const Outcome r = run({"-q", "-m", "all", "-f", "var", "--calc", "v200", "--calc-single",
                           "--folder", "pics", "--archive", "-n", "art_2", "ship.bmp"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(files(), QStringList({"ship.bmp", "ship.bw.v2i", "ship.g4.0.v2i", "ship.g4.1.v2i",
                                    "ship.g8.0.v2i", "ship.g8.1.v2i", "ship.g8.2.v2i"}));
    const CalcFileHeader header{Calculator::V200, "pics", Comment("ship.bmp"), true};
    const struct {
        const char* file;
        const char* name;
        QByteArray plane;
    } cases[] = {{"ship.bw.v2i", "art_2", kExampleBW},
                 {"ship.g4.0.v2i", "art_2l", kExampleG4.first(4)},
                 {"ship.g4.1.v2i", "art_2d", kExampleG4.sliced(4)},
                 {"ship.g8.2.v2i", "art_22", kExampleG8.sliced(8)}};
    for (const auto& [file, name, plane] : cases) {
        EXPECT_EQ(read(file), CalcVariableFile(header, {{name, Pic68k(plane, 10, 2)}}, false))
            << file;
    }
}

TEST_F(CalcVarsCli, NamesFromTheFileAreMadeValid) {
    writeBmp("My Ship-2.bmp", ExamplePicture());
    writeBmp("9lives.bmp", ExamplePicture());
    const Outcome r = run({"-q", "-f", "var", "--calc", "ti92p", "My Ship-2.bmp", "9lives.bmp"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray group = read("My Ship-2.g8.9xg");
    EXPECT_TRUE(group.contains("myship20")) << group.toHex().toStdString();  // cut to 7, then 0
    EXPECT_TRUE(read("9lives.bw.9xi").contains(QByteArray("p9lives\0\x10", 9)));
}

TEST_F(CalcVarsCli, Ti83PicsAre96By63FromThePicAskedFor) {
    QImage picture(kTi83PicWidth, kTi83PicHeight, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(0, 0, qRgb(0, 0, 0));
    picture.setPixel(95, 62, qRgb(128, 128, 128));
    writeBmp("title.bmp", picture);
    Outcome r = run({"-q", "-m", "g4", "-f", "var", "--calc", "ti83p", "--pic", "9", "title.bmp"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = run({"-q", "-m", "g4", "-o", "title.bin", "title.bmp"});
    const std::vector<CalcVariable> pics =
        PlaneVariables(Calculator::Ti83Plus, {QByteArray(), 9}, read("title.bin"), 2, 96, 63);
    EXPECT_EQ(pics[0].name + pics[1].name, Pic83Token(9) + Pic83Token(0));
    EXPECT_EQ(
        read("title.g4.8xg"),
        CalcVariableFile({Calculator::Ti83Plus, "main", Comment("title.bmp"), false}, pics, true));

    writeBmp("small.bmp", ExamplePicture());
    r = run({"-q", "-m", "bw", "-f", "var", "--calc", "ti83p", "small.bmp"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("is 96 x 63 pixels; this one is 10 x 2")) << r.err.toStdString();
    EXPECT_FALSE(files().contains(QStringLiteral("small.bw.8xi")));
}

TEST_F(CalcVarsCli, ColourCalculatorsGetOnePictureOfTheirSize) {
    QImage picture(kCeImageWidth, kCeImageHeight, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y, qRgb(x + y, x + y, x + y));
        }
    }
    writeBmp("sky.bmp", picture);
    Outcome r = run({"-q", "-m", "g8", "-f", "var", "--calc", "ti84pce", "--pic", "2", "sky.bmp"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = run({"-q", "-m", "g8", "-o", "sky.bin", "sky.bmp"});
    const QByteArray grays = GraysOfBin(read("sky.bin"), 3, kCeImageWidth, kCeImageHeight,
                                        {255, 219, 183, 147, 111, 75, 39, 0});
    EXPECT_EQ(read("sky.g8.8ca"),
              CalcVariableFile({Calculator::Ti84PlusCe, "main", Comment("sky.bmp"), false},
                               {ColourPicture(Calculator::Ti84PlusCe, grays, 2)}, false));

    r = run({"-q", "-m", "g4", "-f", "var", "--calc", "ti84pcse", "sky.bmp"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("is 265 x 165 pixels; this one is 133 x 83")) << r.err.toStdString();
}

// Every kind of file read back as input gives the picture BIN file it was made of.
TEST_F(CalcVarsCli, FilesReadBackGiveTheirBinFiles) {
    writeBmp("ship.bmp", ExamplePicture());
    QImage screen(kTi83PicWidth, kTi83PicHeight, QImage::Format_RGB32);
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            screen.setPixel(x, y, qRgb(x * 2 + y, x * 2 + y, x * 2 + y));
        }
    }
    writeBmp("screen.bmp", screen);
    writeBmp("sky.bmp", screen.copy(0, 0, kCeImageWidth > 96 ? 96 : kCeImageWidth, 63)
                            .scaled(kCeImageWidth, kCeImageHeight));
    const struct {
        const char* input;
        const char* mode;
        const char* calc;
        const char* file;
    } cases[] = {{"ship.bmp", "g4", "ti89", "ship.g4.89g"},
                 {"ship.bmp", "g8", "ti92p", "ship.g8.9xg"},
                 {"ship.bmp", "bw", "v200", "ship.bw.v2i"},
                 {"screen.bmp", "g4", "ti83p", "screen.g4.8xg"},
                 {"screen.bmp", "bw", "ti83p", "screen.bw.8xi"},
                 {"sky.bmp", "g8", "ti84pce", "sky.g8.8ca"}};
    for (const auto& [input, mode, calc, file] : cases) {
        SCOPED_TRACE(file);
        Outcome r = run({"-q", "-m", mode, "-f", "var", "--calc", calc, input});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        r = run({"-q", "-m", mode, "-o", "direct.bin", input});
        r = run({"-q", "-m", mode, "-o", "back.bin", file});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(read("back.bin"), read("direct.bin"));
    }
}

TEST_F(CalcVarsCli, DamagedFilesAreRefusedWhole) {
    writeBmp("ship.bmp", ExamplePicture());
    ASSERT_EQ(run({"-q", "-m", "g4", "-f", "var", "--calc", "ti89", "ship.bmp"}).exitCode, 0);
    const QByteArray good = read("ship.g4.89g");
    QByteArray badSum = good;
    badSum[badSum.size() - 1] = char(badSum[badSum.size() - 1] ^ 1);
    // The first PIC (at 0x72, after 4 zero bytes) one row taller than its length word says,
    // its checksum made to match.
    QByteArray badLength = good;
    badLength[0x79] = char(badLength[0x79] + 1);
    badLength[0x81] = char(badLength[0x81] + 1);
    const struct {
        QByteArray bytes;
        const char* why;
    } cases[] = {{badSum, "a variable's checksum is wrong"},
                 {good.first(good.size() - 3), "it ends inside its data"},
                 {badLength, "a PIC's length word does not match its size"}};
    for (const auto& [bytes, why] : cases) {
        writeFile("bad.89g", bytes);
        const Outcome r = run({"-q", "-m", "g4", "-o", "bad.bin", "bad.89g"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QByteArray("Damaged calculator file: ") + why))
            << r.err.toStdString();
        EXPECT_FALSE(files().contains(QStringLiteral("bad.bin")));
    }
}

TEST_F(CalcVarsCli, PlainBinFilesAreReadInTheSizeAndModeGiven) {
    const struct {
        const char* mode;
        QByteArray bin;
    } cases[] = {{"bw", kExampleBW}, {"g4", kExampleG4}, {"g8", kExampleG8}};
    for (const auto& [mode, bin] : cases) {
        SCOPED_TRACE(mode);
        writeFile("ship.bin", bin);
        const Outcome r = run(
            {"-q", "-m", mode, "--bin-size", "10x2", "--preview", "-o", "again.bin", "ship.bin"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(read("again.bin"), bin);
        EXPECT_EQ(QImage(path("again.png")).size(), QSize(10, 2));
    }
    writeFile("ship.bin", kExampleG4 + "x");
    const Outcome r = run({"-q", "-m", "g4", "--bin-size", "10x2", "-o", "again.bin", "ship.bin"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("has 9 bytes, not the 8 of 2 plane(s) of 10 x 2 pixels."))
        << r.err.toStdString();
}

struct Refusal {
    QStringList arguments;
    const char* complaint;
};

TEST(CalcVarsOptions, MistakesAreRefusedWithTheRule) {
    const Refusal refusals[] = {
        {{"-f", "var"}, "--format var needs --calc ti89, ti92p, v200, ti83p, ti84pcse or ti84pce."},
        {{"--calc", "ti89"}, "--calc needs --format var."},
        {{"--archive"}, "--archive needs --format var."},
        {{"-f", "var", "--calc", "ti84"},
         "Unknown calculator 'ti84': use ti89, ti92p, v200, ti83p, ti84pcse or ti84pce."},
        {{"-f", "var", "--calc", "ti83p", "--folder", "pics"},
         "--folder needs --calc ti89, ti92p or v200."},
        {{"-f", "var", "--calc", "ti89", "--folder", "Pics"},
         "Invalid calculator name 'Pics': use at most 8 characters, lower-case ASCII letters, "
         "digits and underscores, a letter first."},
        {{"-f", "var", "--calc", "ti89", "--pic", "2"},
         "--pic needs --calc ti83p, ti84pcse or ti84pce."},
        {{"-f", "var", "--calc", "ti83p", "--pic", "10"}, "Invalid Pic '10': use 1 to 9 or 0."},
        {{"-f", "var", "--calc", "ti83p", "--pic", "9", "-m", "g8"},
         "3 planes from Pic9 run past Pic0: choose an earlier --pic."},
        {{"-f", "var", "--calc", "ti89", "-m", "g4", "-n", "abcdefgh"},
         "Invalid calculator name 'abcdefgh': use at most 7 characters, lower-case ASCII "
         "letters, digits and underscores, a letter first."},
        {{"-f", "var", "--calc", "ti89", "-m", "bw", "-n", "1a"},
         "Invalid calculator name '1a': use at most 8 characters, lower-case ASCII letters, "
         "digits and underscores, a letter first."},
        {{"-f", "var", "--calc", "ti83p", "-n", "a"},
         "--name names 68k variables: a Pic or Image is chosen with --pic."},
        {{"-f", "var", "--calc", "ti89", "--tiles", "8x8"},
         "--tiles needs --format bin, c or asm."},
        {{"-f", "var", "--calc", "ti89", "--mask"}, "--mask needs --format bin, c or asm."},
        {{"-f", "var", "--calc", "ti89", "--rows"}, "--rows needs --format c or asm."},
        {{"--bin-size", "10x2"},
         "--bin-size needs one mode (-m bw, g4 or g8): the BIN file's planes."},
        {{"--bin-size", "10x2", "-m", "bw", "-"}, "--bin-size reads files, not standard input."},
        {{"--bin-size", "10", "-m", "bw"},
         "Invalid size '10' for --bin-size: use WIDTHxHEIGHT, for example 96x64."},
        {{"-f", "var", "--calc", "ti89", "--calc-single", "-m", "g4", "-o", "-"},
         "--calc-single needs an output file, not standard output."},
    };
    for (const Refusal& refusal : refusals) {
        const ParsedCommandLine parsed = ParseCommandLine(QStringList{"penumbrix-convert"} +
                                                          refusal.arguments + QStringList{"a.bmp"});
        EXPECT_EQ(parsed.action, ParsedCommandLine::Action::UsageError)
            << refusal.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.text.toStdString(), refusal.complaint);
    }
    const ParsedCommandLine fine = ParseCommandLine(
        {"penumbrix-convert", "-f", "var", "--calc", "ti83p", "--pic", "8", "-m", "g8", "a.bmp"});
    ASSERT_EQ(fine.action, ParsedCommandLine::Action::Run) << fine.text.toStdString();
    EXPECT_EQ(fine.options.calc.firstPic, 8);
}

}  // namespace
