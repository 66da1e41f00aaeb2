// Calculator variable files, as link software sends them: bit planes of a rendition as
// picture variables with the headers, names and checksums the calculators' files carry.
// Pure functions from planes to the file's bytes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

#include "conversion/graylevels.h"

enum class Calculator { Ti89, Ti92Plus, V200, Ti83Plus, Ti84PlusCse, Ti84PlusCe };

// The TI-83 Plus / 84 Plus Pic variable's fixed size.
inline constexpr int kTi83PicWidth = 96;
inline constexpr int kTi83PicHeight = 63;
// The TI-84 Plus C SE Pic's visible size (each row holds one more, hidden, pixel) and the
// TI-84 Plus CE Image's.
inline constexpr int kCsePicWidth = 265;
inline constexpr int kCsePicHeight = 165;
inline constexpr int kCeImageWidth = 133;
inline constexpr int kCeImageHeight = 83;

// One variable of a file: its name as the file stores it (68k: the text; TI-83 Plus: the
// token), and its data as it travels, length word first.
struct CalcVariable {
    QByteArray name;
    QByteArray data;
    int type = 0;  // 0: the calculator's picture type (0x10 on 68k, 0x07 on the others)
    int version = 0;
};

// What a file says besides its variables.
struct CalcFileHeader {
    Calculator calculator = Calculator::Ti89;
    QByteArray folder = "main";  // 68k only
    QByteArray comment;          // cut to the format's field
    bool archive = false;
};

bool IsTi68k(Calculator calculator);
bool IsColour(Calculator calculator);

// The size a picture for the calculator must have; invalid for any size (68k).
struct CalcPictureSize {
    int width = 0;
    int height = 0;
};
CalcPictureSize RequiredSize(Calculator calculator);

// ".89i" for a single variable, ".89g" for a group, and the kin of the other calculators.
QString CalcExtension(Calculator calculator, bool group);

// A plane (rows top down, leftmost pixel in bit 7, (width + 7) / 8 bytes a row) as a 68k PIC:
// length (BE16), height, width (BE16 each), the rows, the tag 0xDF.
QByteArray Pic68k(QByteArrayView plane, int width, int height);

// A 96 x 63 plane as a TI-83 Plus Pic: the length (LE16, 756) and the 756 bytes.
QByteArray Pic83(QByteArrayView plane);

// The name token of Pic1 .. Pic9, Pic0: 60 00 .. 60 08, 60 09.
QByteArray Pic83Token(int number);

// The sum of the bytes modulo 65536: the checksum of a variable's data (68k) and of the data
// section (TI-83 Plus family).
int CalcChecksum(QByteArrayView bytes);

// The file with `variables`, in that order. A 68k file with several variables, or any file
// when `group`, is a group: the folder's entry first. A TI-83 Plus file holds them one after
// another either way.
QByteArray CalcVariableFile(const CalcFileHeader& header,
                            const std::vector<CalcVariable>& variables, bool group);

// A colour calculator's picture of a rendition: `grays` one byte a pixel (0 black .. 255
// white), rows top down, of the calculator's RequiredSize. The TI-84 Plus C SE gets a Pic,
// each gray the nearest of the OS's six (ColourOfGray); the TI-84 Plus CE an Image, each gray
// exact in RGB565. Named by the number `number` (1 .. 9, 0).
CalcVariable ColourPicture(Calculator calculator, QByteArrayView grays, int number);

// The TI-84 Plus C SE colour (1 .. 15) nearest a gray: white 11, light gray 12, medium gray
// 13, gray 14, dark gray 15, black 3.
int ColourOfGray(int gray);

// The grays of a picture BIN file's pixels: each pixel's ink (its bits from the planes) made
// the gray `inkGrays[ink]`.
QByteArray GraysOfBin(QByteArrayView bin, int planes, int width, int height,
                      const std::vector<int>& inkGrays);

// How a rendition's planes are named: 68k PICs `name` and the plane's suffix; TI-83 Plus
// Pics from Pic`firstPic` on, in the calculator's order 1 .. 9, 0.
struct PlaneNaming {
    QByteArray name;
    int firstPic = 1;
};

// How many Pics follow Pic`firstPic` in the order 1 .. 9, 0, itself included.
int PicsFrom(int firstPic);

// The picture BIN bytes of a rendition, `planes` planes of `width` x `height`, as one picture
// variable a plane, plane 0 first. A TI-83 Plus picture must be 96 x 63 with at most
// PicsFrom(firstPic) planes; the caller checks.
std::vector<CalcVariable> PlaneVariables(Calculator calculator, const PlaneNaming& naming,
                                         QByteArrayView bin, int planes, int width, int height);

// Why `name` cannot name a 68k variable: at most `maxLength` characters, lower-case ASCII
// letters, digits and underscores, a letter first. Nothing when it can.
std::optional<QString> Calc68kNameRefusal(const QString& name, int maxLength = 8);

// The suffix of plane `plane` of `planes` in a 68k variable's name: none for one plane; "l"
// (light, plane 0) and "d" (dark) for two; "0", "1", "2" for three.
QByteArray PlaneSuffix(int plane, int planes);

// The variables' name before the plane suffix, made from a picture file's name: lower case,
// without the characters a name cannot hold, a letter first, cut to leave room for the
// suffix of `planes` planes.
QByteArray CalcNameOf(const QString& fileName, int planes);

// Where a rendition's variables go: the file's header and how its planes are named (the
// colour calculators' one picture takes only the number).
struct CalcTarget {
    CalcFileHeader header;
    PlaneNaming naming;
};

// The variable files of a rendition's picture BIN bytes `bin` in `mode`, `width` x `height`:
// one file, a group when it holds several variables, or with `single` a file a variable.
// Raises Exception when the calculator's picture has another size.
std::vector<QByteArray> RenditionCalcFiles(const CalcTarget& target, TGrayMode mode,
                                           QByteArrayView bin, int width, int height, bool single);
