#include "output/calcvars.h"

#include <gtest/gtest.h>

#include "bytes.h"
#include "output/calcvarsreader.h"
#include "platform/errors/exceptions.h"

namespace {

// A 10 x 2 plane: two bytes a row, the fill bits 0.
const QByteArray kPlane = Bytes({0x81, 0x40, 0xFF, 0xC0});

TEST(CalcVars, Pic68kIsThePlaneWithItsFiguresAndTag) {
    EXPECT_EQ(Pic68k(kPlane, 10, 2),
              Bytes({0x00, 0x09, 0x00, 0x02, 0x00, 0x0A, 0x81, 0x40, 0xFF, 0xC0, 0xDF}));
    // An empty picture still has its header and tag.
    EXPECT_EQ(Pic68k(QByteArray(), 0, 0), Bytes({0x00, 0x05, 0, 0, 0, 0, 0xDF}));
}

// Every byte of a two-variable group, as the layout gives it.
TEST(CalcVars, GroupOf68kPicsHasTheFolderFirstAndEachChecksum) {
    const QByteArray light = Pic68k(kPlane, 10, 2);
    const QByteArray dark = Pic68k(Bytes({0, 0, 0, 1}), 10, 2);
    const CalcFileHeader header{Calculator::V200, "main", "made here", true};
    const QByteArray file = CalcVariableFile(header, {{"shipl", light}, {"shipd", dark}}, true);

    QByteArray expected = QByteArray("**V200**") + Bytes({0x01, 0x00}) + "main" +
                          QByteArray(4, '\0') + "made here" + QByteArray(31, '\0') +
                          Bytes({0x03, 0x00});
    const int first = 0x3C + 3 * 16 + 6;  // 0x72
    expected += Bytes({first, 0, 0, 0}) + "main" + QByteArray(4, '\0') + Bytes({0x1F, 0, 2, 0});
    expected += Bytes({first, 0, 0, 0}) + "shipl" + QByteArray(3, '\0') + Bytes({0x10, 3, 0, 0});
    expected +=
        Bytes({first + 17, 0, 0, 0}) + "shipd" + QByteArray(3, '\0') + Bytes({0x10, 3, 0, 0});
    expected += Bytes({first + 34, 0, 0, 0, 0xA5, 0x5A});
    // 0x09 + 0x02 + 0x0A + 0x81 + 0x40 + 0xFF + 0xC0 + 0xDF = 0x374; 0x09 + 2 + 0x0A + 1 + 0xDF
    expected += QByteArray(4, '\0') + light + Bytes({0x74, 0x03});
    expected += QByteArray(4, '\0') + dark + Bytes({0xF5, 0x00});
    EXPECT_EQ(file, expected);
    EXPECT_EQ(file.size(), first + 34);
}

TEST(CalcVars, Single68kVariableHasNoFolderEntry) {
    const CalcFileHeader header{Calculator::Ti89, "pics", QByteArray(50, 'c'), false};
    const QByteArray file = CalcVariableFile(header, {{"ship", Pic68k(kPlane, 10, 2)}}, false);
    EXPECT_EQ(file.first(10), QByteArray("**TI89**") + Bytes({1, 0}));
    EXPECT_EQ(file.sliced(0x12, 40), QByteArray(40, 'c'));  // the comment cut to its field
    EXPECT_EQ(file.sliced(0x3A, 2), Bytes({1, 0}));
    EXPECT_EQ(file.sliced(0x3C, 16),
              Bytes({0x52, 0, 0, 0}) + "ship" + QByteArray(4, '\0') + Bytes({0x10, 0, 0, 0}));
    EXPECT_EQ(file.size(), 0x52 + 4 + 11 + 2);
    EXPECT_EQ(
        CalcVariableFile({Calculator::Ti92Plus, "main", "", false}, {{"a", QByteArray()}}, false)
            .first(8),
        "**TI92P*");
}

TEST(CalcVars, Ti83PicFileHasItsEntryAndTheSectionSum) {
    QByteArray plane(756, '\0');
    plane[0] = char(0x80);
    plane[755] = char(0x01);
    const QByteArray pic = Pic83(plane);
    ASSERT_EQ(pic.size(), 758);
    EXPECT_EQ(pic.first(3), Bytes({0xF4, 0x02, 0x80}));
    const QByteArray file =
        CalcVariableFile({Calculator::Ti83Plus, "main", "c", true}, {{Pic83Token(2), pic}}, false);
    EXPECT_EQ(file.first(11), QByteArray("**TI83F*") + Bytes({0x1A, 0x0A, 0x00}));
    EXPECT_EQ(file.sliced(11, 42), "c" + QByteArray(41, '\0'));
    EXPECT_EQ(file.sliced(53, 2), Bytes({758 + 17 - 768, 3}));  // 775 = 0x307
    EXPECT_EQ(file.sliced(55, 17), Bytes({0x0D, 0, 0xF6, 0x02, 0x07, 0x60, 0x01, 0, 0, 0, 0, 0, 0,
                                          0x00, 0x80, 0xF6, 0x02}));
    EXPECT_EQ(file.sliced(72, 758), pic);
    // 0x0D + 0xF6 + 2 + 7 + 0x60 + 1 + 0x80 + 0xF6 + 2 + 0xF4 + 2 + 0x80 + 1 = 0x45C
    EXPECT_EQ(file.sliced(830), Bytes({0x5C, 0x04}));
}

TEST(CalcVars, PicTokensRunFromPic1ToPic0) {
    const struct {
        int number;
        int token;
    } cases[] = {{1, 0}, {2, 1}, {9, 8}, {0, 9}};
    for (const auto& [number, token] : cases) {
        EXPECT_EQ(Pic83Token(number), Bytes({0x60, token})) << number;
    }
}

TEST(CalcVars, NamesFollowTheCalculatorsRule) {
    for (const char* good : {"a", "ship", "pic_1", "abcdefgh"}) {
        EXPECT_FALSE(Calc68kNameRefusal(QLatin1String(good))) << good;
    }
    for (const char* bad :
         {"", "Ship", "1ship", "_ship", "abcdefghi", "sh-p", "\xc3\xa9t\xc3\xa9"}) {
        const auto refusal = Calc68kNameRefusal(QString::fromUtf8(bad));
        ASSERT_TRUE(refusal) << bad;
        EXPECT_TRUE(refusal->contains(QLatin1String("at most 8 characters")))
            << refusal->toStdString();
    }
    EXPECT_TRUE(Calc68kNameRefusal(QStringLiteral("abcdefgh"), 7));
}

// Each mode's levels onto the TI-84 Plus C SE's six grays, as the manual page gives them.
TEST(CalcVars, LevelsFoldOntoTheSixGrays) {
    constexpr int black = 3, dark = 15, gray = 14, medium = 13, light = 12, white = 11;
    const struct {
        int level;
        int colour;
    } cases[] = {{0x00, black}, {0x27, black},  {0x4B, dark},   {0x6F, dark},  {0x80, gray},
                 {0x93, gray},  {0xB7, medium}, {0xC0, medium}, {0xDB, light}, {0xFF, white}};
    for (const auto& [level, colour] : cases) {
        EXPECT_EQ(ColourOfGray(level), colour) << level;
    }
}

TEST(CalcVars, ColourPicturesHaveTheirFixedSizes) {
    const CalcVariable pic = ColourPicture(Calculator::Ti84PlusCse, QByteArray(), 1);
    EXPECT_EQ(pic.data.size(), 2 + 21945);
    EXPECT_EQ(pic.data.first(4), Bytes({0xB9, 0x55, 0xBB, 0xBB}));  // white, white
    EXPECT_EQ(pic.data[2 + 132], char(0xB0));                       // the hidden 266th pixel
    EXPECT_EQ(pic.name + char(pic.version), Bytes({0x60, 0x00, 0x0A}));
    const CalcVariable image = ColourPicture(Calculator::Ti84PlusCe, QByteArray(133 * 83, 0), 0);
    EXPECT_EQ(image.data.size(), 2 + 22245);
    EXPECT_EQ(image.data.first(5), Bytes({0xE5, 0x56, 0x81, 0x00, 0x00}));
    EXPECT_EQ(image.name + char(image.type), Bytes({0x3C, 0x09, 0x1A}));
}

// The refusal of a file, or "" when it is read.
std::string Refusal(const QByteArray& file) {
    try {
        DecodeCalcVariableFile(file);
        return "";
    } catch (const Exception& e) {
        return e.message().toStdString();
    }
}

TEST(CalcVarsReader, DamagedOrForeignFilesAreRefused) {
    const QByteArray pic = CalcVariableFile({Calculator::Ti83Plus, "main", "", false},
                                            {{Pic83Token(1), Pic83(QByteArray())}}, false);
    ASSERT_EQ(Refusal(pic), "");
    QByteArray lengths = pic;
    // The entry's second length one more, the section's sum made to match.
    lengths[55 + 15] = char(lengths[55 + 15] + 1);
    lengths[lengths.size() - 2] = char(lengths[lengths.size() - 2] + 1);
    QByteArray sum = pic;
    sum[sum.size() - 1] = char(sum[sum.size() - 1] + 1);
    QByteArray foreign = CalcVariableFile({Calculator::Ti89, "main", "", false},
                                          {{"text", Bytes({0, 2, 0, 0}), 0x0C}}, false);
    const struct {
        QByteArray file;
        const char* refusal;
    } cases[] = {{pic.first(100), "Damaged calculator file: it ends inside its data."},
                 {sum, "Damaged calculator file: its checksum is wrong."},
                 {lengths, "Damaged calculator file: a variable's two lengths differ."},
                 {foreign, "The calculator file holds a variable that is no picture."}};
    for (const auto& [file, refusal] : cases) {
        EXPECT_EQ(Refusal(file), refusal);
    }
}

TEST(CalcVarsReader, ColourPicGivesTheOsColours) {
    QByteArray grays(kCsePicWidth * kCsePicHeight, char(255));
    grays[1] = char(0x80);  // gray, colour 14: (17, 34, 17)
    grays[2] = 0;
    const CalcVariable pic = ColourPicture(Calculator::Ti84PlusCse, grays, 1);
    const Picture read = DecodeCalcVariableFile(
        CalcVariableFile({Calculator::Ti84PlusCse, "main", "", false}, {pic}, false));
    ASSERT_EQ(read.width(), kCsePicWidth);
    const QImage image = read.image();
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(1, 0), qRgb(17 * 255 / 31, 34 * 255 / 63, 17 * 255 / 31));
    EXPECT_EQ(image.pixel(2, 0), qRgb(0, 0, 0));
}

TEST(CalcVars, PlaneSuffixesAndExtensions) {
    EXPECT_EQ(PlaneSuffix(0, 1), "");
    EXPECT_EQ(PlaneSuffix(0, 2) + PlaneSuffix(1, 2), "ld");
    EXPECT_EQ(PlaneSuffix(0, 3) + PlaneSuffix(1, 3) + PlaneSuffix(2, 3), "012");
    EXPECT_EQ(CalcExtension(Calculator::Ti89, false), ".89i");
    EXPECT_EQ(CalcExtension(Calculator::V200, true), ".v2g");
    EXPECT_EQ(CalcExtension(Calculator::Ti83Plus, false), ".8xi");
}

}  // namespace
