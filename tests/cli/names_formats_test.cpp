// The pure parts of penumbrix-convert: output names, identifiers and the text formats.
#include <gtest/gtest.h>

#include "output/dataformats.h"
#include "output/outputnames.h"
#include "output/reservednames.h"

namespace {

// The name is built from the input's last path part: its directories go, its last extension goes,
// then a mode tag and the format's extension are added. In the second case the dot in "a.b" plays
// no part and "tiles.v2.BMP" loses just ".BMP", so ".v2" stays.
TEST(OutputNames, FollowTheInputsNameModeAndFormat) {
    EXPECT_EQ(OutputFileName("art/sprite.bmp", gmBW, OutputFormat::Bin), "sprite.bw.bin");
    EXPECT_EQ(OutputFileName("a.b/tiles.v2.BMP", gmG8, OutputFormat::C), "tiles.v2.g8.h");
    EXPECT_EQ(OutputFileName("noext", gmG4, OutputFormat::Asm), "noext.g4.asm");

    // An empty output directory means beside the input: the file takes over the input's own
    // directory, and a bare input name gives a bare output name without "./" in front.
    EXPECT_EQ(OutputPath("sprite.bmp", "", "sprite.bw.bin"), "sprite.bw.bin");
    EXPECT_EQ(OutputPath("/art/sprite.bmp", "", "sprite.bw.bin"), "/art/sprite.bw.bin");
    // A given output directory replaces the input's, so "art" is gone from the result; a slash
    // already at its end is not doubled.
    EXPECT_EQ(OutputPath("art/sprite.bmp", "out", "s.h"), "out/s.h");
    EXPECT_EQ(OutputPath("art/sprite.bmp", "out/", "s.h"), "out/s.h");

    // The preview swaps the last extension for ".png". In "out.d/sprite" the dot belongs to the
    // directory, so nothing is cut and ".png" is appended.
    EXPECT_EQ(PreviewPath("out/sprite.g4.bin"), "out/sprite.g4.png");
    EXPECT_EQ(PreviewPath("out.d/sprite"), "out.d/sprite.png");
}

// The name is held as UTF-8 and decoded by the test, so a case can contain characters outside
// ASCII.
struct IdentifierCase {
    const char* name;
    const char* identifier;
};

// GoogleTest finds this function through the argument's type and uses it to show the parameter.
// The quotes keep the empty name visible.
void PrintTo(const IdentifierCase& c, std::ostream* os) {
    *os << '"' << c.name << '"';
}

// The parameterised cases register under "Names/Identifiers", so the plain TEST(Identifiers, ...)
// cases below, which do not use this fixture class, form a separate suite.
class Identifiers : public ::testing::TestWithParam<IdentifierCase> {};

// CIdentifier repairs a name instead of rejecting it, so even the empty name must give something
// usable.
TEST_P(Identifiers, KeepOnlyLettersDigitsAndUnderscores) {
    EXPECT_EQ(CIdentifier(QString::fromUtf8(GetParam().name)), GetParam().identifier);
}

// Characters that do not fit become underscores one for one: "ä" gives one, and the emoji gives
// one too, although it takes two UTF-16 units in a QString; the dot after it gives the second
// underscore in "n_me__bw". A leading digit or an empty name gets "pic_" in front, while a leading
// underscore is fine as it is.
INSTANTIATE_TEST_SUITE_P(Names, Identifiers,
                         ::testing::Values(IdentifierCase{"sprite.g4", "sprite_g4"},
                                           IdentifierCase{"My-Sprite 2.bw", "My_Sprite_2_bw"},
                                           IdentifierCase{"1up.g8", "pic_1up_g8"},
                                           IdentifierCase{"näme\xF0\x9F\x98\x80.bw", "n_me__bw"},
                                           IdentifierCase{"", "pic_"}, IdentifierCase{"_x", "_x"}));

// IsIdentifier judges a name as it stands and mends nothing: "ship.g4" is refused here, though
// CIdentifier would replace such a dot with an underscore.
TEST(Identifiers, AreCheckedAsTheCompilerAndAssemblersTakeThem) {
    for (const char* good : {"ship", "_x", "Ship_2", "a"}) {
        EXPECT_TRUE(IsIdentifier(QString::fromUtf8(good))) << good;
    }
    for (const char* bad : {"", "2ship", "ship-2", "my ship", "näme", "ship.g4", "$ship"}) {
        EXPECT_FALSE(IsIdentifier(QString::fromUtf8(bad))) << bad;
    }
}

TEST(Identifiers, ReservedWordsDependOnTheOutput) {
    // C and C++ keywords are reserved only in the header, and with their case.
    EXPECT_TRUE(IsReservedName("int", OutputFormat::C, AsmStyle::Tasm));
    EXPECT_TRUE(IsReservedName("class", OutputFormat::C, AsmStyle::Tasm));
    EXPECT_FALSE(IsReservedName("INT", OutputFormat::C, AsmStyle::Tasm));
    EXPECT_FALSE(IsReservedName("int", OutputFormat::Asm, AsmStyle::Z80));
    // For the header the assembler style does not count: "ld" stays free even with the Z80 style
    // passed along.
    EXPECT_FALSE(IsReservedName("ld", OutputFormat::C, AsmStyle::Z80));
    // z80 registers and instructions for the z80 styles and gas, in any case.
    for (AsmStyle style : {AsmStyle::Tasm, AsmStyle::Z80, AsmStyle::Gas}) {
        // Directives such as "db", "equ" and "defb" are reserved along with the registers and
        // instructions. "a" is refused here although IsIdentifier accepts it, so a name has to
        // pass both checks.
        for (const char* word : {"ld", "LD", "hl", "a", "nz", "halt", "db", "equ", "defb"}) {
            EXPECT_TRUE(IsReservedName(word, OutputFormat::Asm, style)) << word;
        }
    }
    // Gas is in the loops before and after this line because it reserves both processors' words;
    // Motorola leaves the z80 ones free.
    EXPECT_FALSE(IsReservedName("ld", OutputFormat::Asm, AsmStyle::Motorola));
    // 68k registers for motorola and gas.
    for (AsmStyle style : {AsmStyle::Motorola, AsmStyle::Gas}) {
        for (const char* word : {"d0", "A7", "sp", "pc", "ccr", "dc"}) {
            EXPECT_TRUE(IsReservedName(word, OutputFormat::Asm, style)) << word;
        }
    }
    EXPECT_FALSE(IsReservedName("d0", OutputFormat::Asm, AsmStyle::Z80));
    // Whole words are compared, not beginnings: "ld_2" stays free in the styles that reserve "ld".
    for (AsmStyle style : {AsmStyle::Tasm, AsmStyle::Z80, AsmStyle::Gas, AsmStyle::Motorola}) {
        EXPECT_FALSE(IsReservedName("ship", OutputFormat::Asm, style));
        EXPECT_FALSE(IsReservedName("ld_2", OutputFormat::Asm, style));
    }
}

// Two planes of 17 bytes: a plane starts on a line of its own.
TEST(DataFormats, BreakLinesAfterTwelveCBytesAndSixteenAsmBytesWithinEachPlane) {
    // 17 is one more than an assembler line holds and five more than a C line, so both formats
    // must break inside a plane: 12 + 5 and 16 + 1. The two byte values differ so that a line
    // mixing the planes would show; 34 bytes run together would break as 12 + 12 + 10 in C.
    const QByteArray bytes = QByteArray(17, '\x5A') + QByteArray(17, '\xA5');
    // Width, height, planes and bytes per row: 136 pixels / 8 = 17 bytes, times 1 row and 2 planes
    // gives the 34 bytes above.
    const PictureFigures figures{136, 1, 2, 17};

    // Just the array is looked for, so the constants before it can change without failing this
    // test.
    const QByteArray c = FormatCHeader("p", figures, bytes);
    EXPECT_NE(c.indexOf("static const unsigned char p[34] = {\n"
                        "    /* plane 0 */\n"
                        "    0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, "
                        "0x5A,\n"
                        "    0x5A, 0x5A, 0x5A, 0x5A, 0x5A,\n"
                        "    /* plane 1 */\n"
                        "    0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, "
                        "0xA5,\n"
                        "    0xA5, 0xA5, 0xA5, 0xA5, 0xA5,\n"
                        "};\n"),
              -1)
        << c.toStdString();

    // Without a SourceLayout the bytes come in hex with the ".db" directive, and the line length
    // does not follow the picture's rows.
    const QByteArray a = FormatAsm("p", figures, bytes);
    EXPECT_NE(a.indexOf("p:\n"
                        "p_plane0:\n"
                        "\t.db $5A, $5A, $5A, $5A, $5A, $5A, $5A, $5A, $5A, $5A, $5A, $5A, $5A, "
                        "$5A, $5A, $5A\n"
                        "\t.db $5A\n"
                        "p_plane1:\n"
                        "\t.db $A5, $A5, $A5, $A5, $A5, $A5, $A5, $A5, $A5, $A5, $A5, $A5, $A5, "
                        "$A5, $A5, $A5\n"
                        "\t.db $A5\n"),
              -1)
        << a.toStdString();
}

// A 12-pixel-wide sprite, one plane: the full first row, then its two end pixels.
const QByteArray kSprite = QByteArray::fromHex("FFF08010");
// 12 pixels need 2 bytes a row, which leaves 4 fill bits. In the second row 0x80 is pixel 0 (bit
// 7) and 0x10 in the next byte is bit 4, pixel 8 + 3 = 11, the last one.
const PictureFigures kSpriteFigures{12, 2, 1, 2};

// The text is the complete expected output, so a changed header line or constant fails the case as
// well as a changed byte.
struct StyleCase {
    const char* name;
    AsmStyle style;
    const char* text;
};

void PrintTo(const StyleCase& c, std::ostream* os) {
    *os << c.name;
}

class AsmStyles : public ::testing::TestWithParam<StyleCase> {};

// The true in SourceLayout asks for one picture row a line, which for assembler also switches the
// values from hex to binary, so the pixels can be seen in the source.
TEST_P(AsmStyles, WriteOneRowALineInBinaryWithTheFillBits) {
    EXPECT_EQ(FormatAsm("s", kSpriteFigures, kSprite, SourceLayout{GetParam().style, true}),
              GetParam().text);
}

// Constants take the name in upper case, labels keep it as given. Plane size is 2 bytes x 2 rows =
// 4, and the darkest ink with one plane is 1. Gas gets block comments, as its line comment sign
// depends on the target processor; Motorola values are joined without a blank, since a blank can
// end the operands in that syntax. The lambda's result becomes part of the test name, so the case
// names must be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, AsmStyles,
    ::testing::Values(
        StyleCase{"tasm", AsmStyle::Tasm,
                  "; s: picture BIN, width 12, height 2, planes 1 (plane 0 first), bytes per "
                  "row 2, plane size 4.\n"
                  "; Plane k is bit k of each pixel's ink (0 white .. 1 black); rows top down; "
                  "leftmost pixel in bit 7; fill bits 0.\n"
                  "S_WIDTH .equ 12\n"
                  "S_HEIGHT .equ 2\n"
                  "S_PLANES .equ 1\n"
                  "S_BYTES_PER_ROW .equ 2\n"
                  "S_PLANE_SIZE .equ 4\n"
                  "s:\n"
                  "s_plane0:\n"
                  "\t.db %11111111, %11110000\n"
                  "\t.db %10000000, %00010000\n"},
        StyleCase{"z80", AsmStyle::Z80,
                  "; s: picture BIN, width 12, height 2, planes 1 (plane 0 first), bytes per "
                  "row 2, plane size 4.\n"
                  "; Plane k is bit k of each pixel's ink (0 white .. 1 black); rows top down; "
                  "leftmost pixel in bit 7; fill bits 0.\n"
                  "S_WIDTH: equ 12\n"
                  "S_HEIGHT: equ 2\n"
                  "S_PLANES: equ 1\n"
                  "S_BYTES_PER_ROW: equ 2\n"
                  "S_PLANE_SIZE: equ 4\n"
                  "s:\n"
                  "s_plane0:\n"
                  "\tdb %11111111, %11110000\n"
                  "\tdb %10000000, %00010000\n"},
        StyleCase{"gas", AsmStyle::Gas,
                  "/* s: picture BIN, width 12, height 2, planes 1 (plane 0 first), bytes per "
                  "row 2, plane size 4. */\n"
                  "/* Plane k is bit k of each pixel's ink (0 white .. 1 black); rows top down; "
                  "leftmost pixel in bit 7; fill bits 0. */\n"
                  "\t.equ S_WIDTH, 12\n"
                  "\t.equ S_HEIGHT, 2\n"
                  "\t.equ S_PLANES, 1\n"
                  "\t.equ S_BYTES_PER_ROW, 2\n"
                  "\t.equ S_PLANE_SIZE, 4\n"
                  "s:\n"
                  "s_plane0:\n"
                  "\t.byte 0b11111111, 0b11110000\n"
                  "\t.byte 0b10000000, 0b00010000\n"},
        StyleCase{"motorola", AsmStyle::Motorola,
                  "; s: picture BIN, width 12, height 2, planes 1 (plane 0 first), bytes per "
                  "row 2, plane size 4.\n"
                  "; Plane k is bit k of each pixel's ink (0 white .. 1 black); rows top down; "
                  "leftmost pixel in bit 7; fill bits 0.\n"
                  "S_WIDTH equ 12\n"
                  "S_HEIGHT equ 2\n"
                  "S_PLANES equ 1\n"
                  "S_BYTES_PER_ROW equ 2\n"
                  "S_PLANE_SIZE equ 4\n"
                  "s:\n"
                  "s_plane0:\n"
                  "\tdc.b %11111111,%11110000\n"
                  "\tdc.b %10000000,%00010000\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The row layout changes where C lines break, after 2 bytes here instead of 12, but the values
// stay hex: binary constants were not standard C before C23.
TEST(DataFormats, CHeaderRowsAreHexOneRowALine) {
    const QByteArray c = FormatCHeader("s", kSpriteFigures, kSprite, true);
    EXPECT_NE(c.indexOf("static const unsigned char s[4] = {\n"
                        "    /* plane 0 */\n"
                        "    0xFF, 0xF0,\n"
                        "    0x80, 0x10,\n"
                        "};\n"),
              -1)
        << c.toStdString();
}

TEST(DataFormats, EmptyPictureHasFiguresAndLabelsButNoBytes) {
    // The plane count stays 2 although there are no pixels, so the constants and labels still
    // describe the mode.
    const PictureFigures figures{0, 0, 2, 0};
    const QByteArray c = FormatCHeader("e", figures, QByteArrayView());
    EXPECT_NE(c.indexOf("#define E_PLANES 2\n"), -1);
    EXPECT_NE(c.indexOf("#define E_PLANE_SIZE 0\n"), -1);
    // The array is left out altogether, because standard C does not allow one of length zero.
    EXPECT_EQ(c.indexOf("unsigned char"), -1);
    EXPECT_EQ(c.indexOf("E_PLANE("), -1);  // it would name an array that is not there

    const QByteArray a = FormatAsm("e", figures, QByteArrayView(), SourceLayout{AsmStyle::Z80});
    // Matching the end of the text proves that no data line follows; the three labels then share
    // one address.
    EXPECT_TRUE(
        a.endsWith("E_PLANE_SIZE: equ 0\n"
                   "e:\n"
                   "e_plane0:\n"
                   "e_plane1:\n"))
        << a.toStdString();
}

// Two g4 tiles of 12 x 1: each tile's planes together, each plane on lines of its own.
const QByteArray kSheet = QByteArray::fromHex("FFF0000080108010");
// The fifth number is the tile count, which the single pictures above leave out. Plane size is 2 x
// 1 = 2, tile size 2 planes x 2 = 4, and two tiles make the 8 bytes of kSheet.
const PictureFigures kSheetFigures{12, 1, 2, 2, 2};

// S_PLANE reaches the first tile's planes and S_TILE_PLANE those of any tile: tile 1, plane 1 lies
// at 1 * 4 + 1 * 2 = 6, the last "8010" of kSheet. With two planes the darkest ink is 3: the end
// pixels of tile 1 have their bit set in both planes, those of tile 0 in plane 0 alone, which is
// ink 1.
TEST(DataFormats, SheetCHeaderAddsTheTilesAndTheirAddresses) {
    EXPECT_EQ(FormatCHeader("s", kSheetFigures, kSheet),
              "/* s: tile sheet of 2 tiles, each a picture BIN, width 12, height 1, planes 2 "
              "(plane 0 first), bytes per row 2, plane size 2, tile size 4.\n"
              "   Tiles left to right, then top to bottom, one after another: tile t at offset "
              "t * tile size, its plane k at t * tile size + k * plane size.\n"
              "   Plane k is bit k of each pixel's ink (0 white .. 3 black); rows top down; "
              "leftmost pixel in bit 7; fill bits 0. */\n"
              "#ifndef S_H\n"
              "#define S_H\n"
              "\n"
              "#define S_WIDTH 12\n"
              "#define S_HEIGHT 1\n"
              "#define S_PLANES 2\n"
              "#define S_BYTES_PER_ROW 2\n"
              "#define S_PLANE_SIZE 2\n"
              "#define S_TILES 2\n"
              "#define S_TILE_SIZE 4\n"
              "\n"
              "/* Plane k of the first tile, for k from 0 to S_PLANES - 1. */\n"
              "#define S_PLANE(k) (s + (k) * S_PLANE_SIZE)\n"
              "/* Tile t, for t from 0 to S_TILES - 1, and plane k of tile t. */\n"
              "#define S_TILE(t) (s + (t) * S_TILE_SIZE)\n"
              "#define S_TILE_PLANE(t, k) (S_TILE(t) + (k) * S_PLANE_SIZE)\n"
              "\n"
              "static const unsigned char s[8] = {\n"
              "    /* tile 0, plane 0 */\n"
              "    0xFF, 0xF0,\n"
              "    /* tile 0, plane 1 */\n"
              "    0x00, 0x00,\n"
              "    /* tile 1, plane 0 */\n"
              "    0x80, 0x10,\n"
              "    /* tile 1, plane 1 */\n"
              "    0x80, 0x10,\n"
              "};\n"
              "\n"
              "#endif /* S_H */\n");
}

// A sheet has the single label "s"; comments stand where a single picture has its plane labels, so
// code finds a plane by adding the offset worked out from S_TILE_SIZE and S_PLANE_SIZE.
TEST(DataFormats, SheetAsmHasTheTileConstantsAndACommentBeforeEachPlane) {
    EXPECT_EQ(FormatAsm("s", kSheetFigures, kSheet, SourceLayout{AsmStyle::Gas, true}),
              "/* s: tile sheet of 2 tiles, each a picture BIN, width 12, height 1, planes 2 "
              "(plane 0 first), bytes per row 2, plane size 2, tile size 4. */\n"
              "/* Tiles left to right, then top to bottom, one after another: tile t at offset "
              "t * tile size, its plane k at t * tile size + k * plane size. */\n"
              "/* Plane k is bit k of each pixel's ink (0 white .. 3 black); rows top down; "
              "leftmost pixel in bit 7; fill bits 0. */\n"
              "\t.equ S_WIDTH, 12\n"
              "\t.equ S_HEIGHT, 1\n"
              "\t.equ S_PLANES, 2\n"
              "\t.equ S_BYTES_PER_ROW, 2\n"
              "\t.equ S_PLANE_SIZE, 2\n"
              "\t.equ S_TILES, 2\n"
              "\t.equ S_TILE_SIZE, 4\n"
              "s:\n"
              "/* tile 0, plane 0 */\n"
              "\t.byte 0b11111111, 0b11110000\n"
              "/* tile 0, plane 1 */\n"
              "\t.byte 0b00000000, 0b00000000\n"
              "/* tile 1, plane 0 */\n"
              "\t.byte 0b10000000, 0b00010000\n"
              "/* tile 1, plane 1 */\n"
              "\t.byte 0b10000000, 0b00010000\n");
}

}  // namespace
