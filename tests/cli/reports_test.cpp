// What the converter reports, from figures alone: the --info text of an input and the
// summary line of a run.
#include <gtest/gtest.h>

#include "cli/messages.h"
#include "cli/reports.h"

namespace {

CliOptions OptionsOf(const QStringList& arguments) {
    const ParsedCommandLine parsed =
        ParseCommandLine(QStringList{"penumbrix-convert", "-i"} + arguments + QStringList{"x"});
    EXPECT_EQ(parsed.action, ParsedCommandLine::Action::Run) << parsed.text.toStdString();
    return parsed.options;
}

struct InfoCase {
    QStringList arguments;
    QSize loaded;
    const char* text;
};

TEST(InfoText, GivesTheSizeThenEachFilesFiguresAsTheOptionsWouldWriteThem) {
    const InfoCase cases[] = {
        {{},
         {10, 3},
         "x: width 10, height 3\n"
         "  bw: planes 1, bytes per row 2, file size 6\n"
         "  g4: planes 2, bytes per row 2, file size 12\n"
         "  g8: planes 3, bytes per row 2, file size 18\n"},
        {{"-m", "g4", "--fit", "8x8"},
         {32, 16},
         "x: width 8, height 4 (fitted from 32 x 16)\n"
         "  g4: planes 2, bytes per row 1, file size 8\n"},
        // A sheet: each file holds every tile; the mask is one plane.
        {{"-m", "g8", "--tiles", "8x4", "--mask"},
         {16, 8},
         "x: width 16, height 8\n"
         "  tiles: 4 of 8 x 4\n"
         "  g8: planes 3, bytes per row 1, file size 48\n"
         "  mask: planes 1, bytes per row 1, file size 16\n"},
        // A picture without pixels is no sheet, and its files are empty.
        {{"-m", "bw", "--tiles", "8x8"},
         {0, 0},
         "x: width 0, height 0\n"
         "  bw: planes 1, bytes per row 0, file size 0\n"},
        // Fitting never enlarges.
        {{"-m", "bw", "--fit", "64x64"},
         {9, 1},
         "x: width 9, height 1\n"
         "  bw: planes 1, bytes per row 2, file size 2\n"},
    };
    for (const InfoCase& c : cases) {
        const InfoFigures figures = InfoFiguresOf("x", c.loaded, OptionsOf(c.arguments));
        EXPECT_EQ(InfoText(figures), QString::fromUtf8(c.text))
            << c.arguments.join(' ').toStdString();
    }
}

TEST(InfoText, IsMadeFromTheFiguresAlone) {
    const InfoFigures figures{"art/a b.bmp", {70000, 2}, {7, 1}, 7, {1, 1}, {{"g4", 2, 1, 14}}};
    EXPECT_EQ(InfoText(figures),
              "art/a b.bmp: width 7, height 1 (fitted from 70000 x 2)\n"
              "  tiles: 7 of 1 x 1\n"
              "  g4: planes 2, bytes per row 1, file size 14\n");
}

struct SummaryCase {
    bool info;
    int succeeded, failed, filesWritten, empty;
    const char* folder;
    const char* line;
};

TEST(SummaryLine, CountsPicturesFilesEmptyPicturesAndFailures) {
    const SummaryCase cases[] = {
        {false, 3, 0, 9, 0, "", "Converted 3 pictures into 9 files."},
        {false, 1, 0, 1, 0, "", "Converted 1 picture into 1 file."},
        {false, 2, 1, 6, 0, "", "Converted 2 of 3 pictures into 6 files; 1 failed."},
        {false, 0, 1, 0, 0, "", "Converted 0 of 1 picture into 0 files; 1 failed."},
        {false, 3, 0, 9, 0, "gfx", "Converted 3 pictures into 9 files in gfx."},
        {false, 2, 0, 6, 1, "", "Converted 2 pictures into 6 files; 1 empty picture."},
        {false, 1, 2, 3, 2, "out",
         "Converted 1 of 3 pictures into 3 files in out; 2 empty pictures; 2 failed."},
        {true, 2, 1, 0, 0, "", "Read 2 of 3 pictures; 1 failed."},
        {true, 1, 0, 0, 1, "gfx", "Read 1 picture; 1 empty picture."},
    };
    for (const SummaryCase& c : cases) {
        EXPECT_EQ(SummaryLine(c.info, c.succeeded, c.failed, c.filesWritten, c.empty,
                              QString::fromUtf8(c.folder)),
                  c.line);
    }
}

}  // namespace
