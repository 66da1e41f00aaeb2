// The pure parts of penumbrix-convert: output names, C identifiers and the text formats.
#include <gtest/gtest.h>

#include "cli/dataformats.h"
#include "cli/outputnames.h"

namespace {

TEST(OutputNames, FollowTheInputsNameModeAndFormat) {
    EXPECT_EQ(OutputFileName("art/sprite.bmp", gmBW, OutputFormat::Bin), "sprite.bw.bin");
    EXPECT_EQ(OutputFileName("a.b/tiles.v2.BMP", gmG8, OutputFormat::C), "tiles.v2.g8.h");
    EXPECT_EQ(OutputFileName("noext", gmG4, OutputFormat::Asm), "noext.g4.asm");

    EXPECT_EQ(OutputPath("sprite.bmp", "", "sprite.bw.bin"), "sprite.bw.bin");
    EXPECT_EQ(OutputPath("/art/sprite.bmp", "", "sprite.bw.bin"), "/art/sprite.bw.bin");
    EXPECT_EQ(OutputPath("art/sprite.bmp", "out", "s.h"), "out/s.h");
    EXPECT_EQ(OutputPath("art/sprite.bmp", "out/", "s.h"), "out/s.h");

    EXPECT_EQ(PreviewPath("out/sprite.g4.bin"), "out/sprite.g4.png");
    EXPECT_EQ(PreviewPath("out.d/sprite"), "out.d/sprite.png");
}

struct IdentifierCase {
    const char* name;
    const char* identifier;
};

void PrintTo(const IdentifierCase& c, std::ostream* os) {
    *os << '"' << c.name << '"';
}

class Identifiers : public ::testing::TestWithParam<IdentifierCase> {};

TEST_P(Identifiers, KeepOnlyLettersDigitsAndUnderscores) {
    EXPECT_EQ(CIdentifier(QString::fromUtf8(GetParam().name)), GetParam().identifier);
}

INSTANTIATE_TEST_SUITE_P(Names, Identifiers,
                         ::testing::Values(IdentifierCase{"sprite.g4", "sprite_g4"},
                                           IdentifierCase{"My-Sprite 2.bw", "My_Sprite_2_bw"},
                                           IdentifierCase{"1up.g8", "pic_1up_g8"},
                                           IdentifierCase{"näme\xF0\x9F\x98\x80.bw", "n_me__bw"},
                                           IdentifierCase{"", "pic_"}, IdentifierCase{"_x", "_x"}));

TEST(DataFormats, BreakLinesAfterTwelveCBytesAndSixteenAsmBytes) {
    const QByteArray bytes(17, '\x5A');
    const PictureFigures figures{68, 1, 2, 9};  // not the bytes' own figures; only copied

    const QByteArray c = FormatCHeader("p", figures, bytes);
    EXPECT_NE(c.indexOf("static const unsigned char p[17] = {\n"
                        "    0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, "
                        "0x5A,\n"
                        "    0x5A, 0x5A, 0x5A, 0x5A, 0x5A,\n"
                        "};\n"),
              -1)
        << c.toStdString();

    EXPECT_EQ(FormatAsm("p", figures, bytes),
              "; p: picture BIN, width 68, height 1, planes 2, bytes per row 9\n"
              "\t.db $5A, $5A, $5A, $5A, $5A, $5A, $5A, $5A, $5A, $5A, $5A, $5A, $5A, $5A, $5A, "
              "$5A\n"
              "\t.db $5A\n");
}

TEST(DataFormats, EmptyPictureHasFiguresButNoArray) {
    const QByteArray c = FormatCHeader("e", PictureFigures{0, 5, 1, 0}, QByteArrayView());
    EXPECT_NE(c.indexOf("#define E_HEIGHT 5\n"), -1);
    EXPECT_EQ(c.indexOf("unsigned char"), -1);
    EXPECT_EQ(FormatAsm("e", PictureFigures{0, 5, 1, 0}, QByteArrayView()),
              "; e: picture BIN, width 0, height 5, planes 1, bytes per row 0\n");
}

}  // namespace
