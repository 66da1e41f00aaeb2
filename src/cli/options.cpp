/*
 * Turns the program's arguments into one ParsedCommandLine: a run with its options, a usage error
 * with its text, or a request for help or the version. One table of entries feeds both the Qt
 * parser and the --help text, and a second table lists the reading steps. The steps are called in
 * table order and share one CliOptions, which they fill in as they go, so a later step may test
 * what an earlier one stored. A step returns nothing when it is content and a sentence for the
 * user when it is not, and the first sentence ends the reading. The small text helpers at the top
 * keep such sentences alike. Checks that need the picture itself, such as whether a crop lies
 * inside it, cannot be made at this point.
 */
#include "cli/options.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <cmath>
#include <optional>

#include "cli/wholepictures.h"
#include "output/optionnames.h"
#include "output/outputnames.h"
#include "output/reservednames.h"

namespace {

// "a, b, c or d".
QString Choices(const QStringList& names) {
    // The size test also guards the other branch: with no names, first() would be asked for -1
    // items and last() for an item that is not there. No names give an empty text and one name
    // gives itself; bin, c, asm gives "bin, c or asm".
    return names.size() < 2 ? names.join(QString())
                            : names.first(names.size() - 1).join(QStringLiteral(", ")) +
                                  QStringLiteral(" or ") + names.last();
}

// The table comes as a reference to an array, so its length N is deduced and the loop covers it
// whole. The names appear in table order, and a row added to a table shows up in its usage errors
// without a change here.
template <typename T, std::size_t N>
QString ChoicesOf(const Named<T> (&table)[N]) {
    QStringList names;
    for (const Named<T>& entry : table) {
        names << QLatin1String(entry.name);
    }
    return Choices(names);
}

// The rendition modes' names, then "all" when `withAll`.
QStringList ModeNames(bool withAll) {
    // Built from kRenditionModes, the same list that ModesNamed searches, so the modes offered and
    // the modes accepted cannot drift apart.
    QStringList names;
    for (TGrayMode mode : kRenditionModes) {
        names << ModeName(mode);
    }
    if (withAll) {
        names << QLatin1String(kAllModesName);
    }
    return names;
}

// Gives the list of modes that one --mode value stands for: the whole of kRenditionModes for the
// "all" name, a list of one for a single mode, and nullopt for an unknown name, which ReadModes
// turns into a complaint.
std::optional<std::vector<TGrayMode>> ModesNamed(const QString& name) {
    if (name == QLatin1String(kAllModesName)) {
        return std::vector<TGrayMode>(kRenditionModes.begin(), kRenditionModes.end());
    }
    for (TGrayMode mode : kRenditionModes) {
        if (name == ModeName(mode)) {
            return std::vector<TGrayMode>{mode};
        }
    }
    return std::nullopt;
}

// "WxH", each side 1 to 32767 pixels.
std::optional<QSize> SizeNamed(const QString& text) {
    // At most five digits a side keeps toInt far from overflow, as 99999 is the largest number it
    // can meet. Signs, spaces and a capital X do not match. The expression is static so that it is
    // built once for the several options that take a size.
    static const QRegularExpression size(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$"));
    const QRegularExpressionMatch match = size.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const int w = match.captured(1).toInt();
    const int h = match.captured(2).toInt();
    // The pattern bounds the digits but not the value: "40000x10" and "0x10" both match and are
    // refused here, while "128x64" goes on to give QSize(128, 64). A size that passes has both
    // sides at least 1, so isValid() is true for it, which later steps use as the sign that the
    // option was given.
    if (w < 1 || h < 1 || w > 32767 || h > 32767) {
        return std::nullopt;
    }
    return QSize(w, h);
}

// The usage errors that follow a pattern, each pattern made once.
QString UnknownValue(const char* what, const QString& value, const QString& choices) {
    // The three texts go in with one arg call. Chained calls would search the text again after the
    // user's value had been put in, so a value holding "%3" would be filled in as if it were part
    // of the pattern.
    return QStringLiteral("Unknown %1 '%2': use %3.").arg(QLatin1String(what), value, choices);
}
// The example differs with the option, so that the user is shown a size that makes sense for it:
// 16x16 for --tiles, 96x64 for --bin-size.
QString InvalidSize(const QString& value, const char* option, const char* example) {
    return QStringLiteral("Invalid size '%1' for --%2: use WIDTHxHEIGHT, for example %3.")
        .arg(value, QLatin1String(option), QLatin1String(example));
}
QString NeedsSourceFormat(const char* option) {
    return QStringLiteral("--%1 needs --format c or asm.").arg(QLatin1String(option));
}
QString NeedsOutputFile(const char* option) {
    return QStringLiteral("--%1 needs an output file, not standard output.")
        .arg(QLatin1String(option));
}
QString ExcludeEachOther(const char* first, const char* second) {
    return QStringLiteral("--%1 and --%2 exclude each other.")
        .arg(QLatin1String(first), QLatin1String(second));
}

// One option of the command line: its names, the name of its value (none for a switch) and
// its line in --help.
struct OptionEntry {
    const char* shortName;  // nullptr for none
    // This is also the key by which the reading steps ask the parser. A name changed here must be
    // changed in the step as well, since Qt answers a question about an undeclared option with a
    // warning and "not set".
    const char* longName;
    const char* valueName;    // nullptr for a switch
    const char* description;  // nullptr for --mode, whose line is made from the mode table
};

// The options in the order of --help.
constexpr OptionEntry kOptions[] = {
    {"m", "mode", "MODE", nullptr},
    {"o", "output", "PATH",
     "The output file; with one FILE only with one mode. \"-\" writes to "
     "standard output. With several FILEs and --format bin, c or asm: a bank "
     "of them all in one file, in their order, each C or asm sprite under its "
     "own name (as its own output names it: ship_g4) and then a table of them "
     "named after PATH, with NAME_COUNT; with several modes a bank a mode "
     "(PATH sprites.h gives sprites.bw.h, sprites.g4.h, sprites.g8.h) and "
     "the masks in sprites.mask.h. Written only when every FILE converted."},
    {"d", "directory", "DIR",
     "Folder for the outputs (default: beside each FILE); created if "
     "missing."},
    {"f", "format", "FORMAT",
     "bin (default), c, asm or var (calculator picture variables, with "
     "--calc)."},
    {nullptr, "calc", "MODEL",
     "With --format var: ti89, ti92p or v200 (a PIC a plane: one plane is "
     "NAME, two NAMEl (light, plane 0) and NAMEd, three NAME0 .. NAME2; "
     "several in one group file), ti83p (also the TI-84 Plus: a 96 x 63 "
     "Pic a plane), ti84pcse (a 265 x 165 colour Pic, each level the nearest "
     "of the OS's six grays) or ti84pce (a 133 x 83 Image, each level exact)."},
    {nullptr, "calc-single", nullptr,
     "With --format var: one file a plane (NAME.g4.0.89i, ...) in place of a "
     "group file."},
    {nullptr, "folder", "FOLDER", "With --calc ti89, ti92p or v200: the folder (default main)."},
    {nullptr, "pic", "N",
     "With --calc ti83p, ti84pcse or ti84pce: the Pic or Image, 1 to 9 or 0 "
     "(default 1); on the TI-83 Plus a gray picture's planes take the next "
     "ones."},
    {nullptr, "archive", nullptr, "With --format var: the variables go to the archive."},
    {nullptr, "asm-style", "STYLE",
     "With --format asm: tasm (default; .db $XX), z80 (db, for pasmo and "
     "z80asm), gas (.byte 0xXX, GNU as for z80 and 68k) or motorola (dc.b "
     "$XX, 68k)."},
    {nullptr, "rows", nullptr,
     "With --format c or asm: one pixel row per line, in binary in asm "
     "(hex in C, which has no binary literal)."},
    {nullptr, "word", "BITS",
     "With --format c or asm: each row as one word of 8, 16 or 32 bits, the "
     "leftmost pixel its most significant bit, padded on the right to the "
     "word; a wider picture is cut into columns of words, left to right, each "
     "with all its rows before the next. C: unsigned char, short or long (as "
     "68k compilers have them); asm: 16 and 32 with --asm-style gas (.word, "
     ".long, the target's byte order: big-endian on the 68k) or motorola "
     "(dc.w, dc.l)."},
    {nullptr, "stdint", nullptr,
     "With --format c: the array of uint8_t, uint16_t or uint32_t from "
     "<stdint.h>."},
    {nullptr, "layout", "LAYOUT",
     "planes (default: each plane's rows, plane after plane), interlaced "
     "(each row's planes one after another: plane 0 row y, plane 1 row y, "
     "...) or masked (the mask's row y, then the planes' rows y; needs "
     "--mask, which then writes no file of its own); with --format bin, c or "
     "asm, --word and --tiles."},
    {nullptr, "index", nullptr,
     "With a BIN bank (--format bin, several FILEs, --output): open the "
     "file with an index: \"PXBK\", the count (4 bytes), then 16 bytes a "
     "sprite: offset in the file and size (4 bytes each), width, height, "
     "planes and 0 (2 bytes each); every number little-endian."},
    {"n", "name", "NAME",
     "With --format c or asm: the label and array name, an identifier "
     "(default: from the output's file name). With several modes the mode "
     "is appended (NAME_g4); with several FILEs each keeps its default. "
     "With --format var: the variable's name (default: from FILE's name), at "
     "most 8 characters, 7 for gray, lower case, a letter first."},
    {nullptr, "bin-size", "WxH",
     "Read each FILE as a picture BIN file of WxH pixels in the one mode of "
     "-m, to convert it again or check it (with --preview)."},
    {nullptr, "fit", "WxH",
     "Scale a larger picture down to fit inside WxH (for example 128x64), "
     "keeping its aspect ratio, by area averaging, before converting."},
    {nullptr, "crop", "X,Y,WxH",
     "First take the W x H part whose top left pixel is at X, Y (0,0 the "
     "picture's top left); it must lie inside the picture."},
    {nullptr, "fill", "WxH",
     "Scale the picture, larger or smaller, to cover exactly WxH keeping "
     "its aspect ratio, by area averaging, and cut off what overflows "
     "(see --gravity)."},
    {nullptr, "pad", "WxH",
     "Fit the picture inside WxH as --fit does, then put it on a WxH box of "
     "the --background colour (white without)."},
    {nullptr, "gravity", "WHERE",
     "Where --fill keeps its part and --pad puts the picture: center "
     "(default), north, south, west, east, northwest, northeast, southwest "
     "or southeast."},
    {nullptr, "screen", "NAME",
     "--fill the calculator's screen: ti89 (160x100), ti92 or v200 "
     "(240x128), ti83p or ti84p (96x64), ti84pcse or ti84pce (320x240)."},
    {nullptr, "background", "COLOR",
     "Put the picture over this colour first (a name such as white, or "
     "#RRGGBB); otherwise transparency is ignored and each pixel keeps its "
     "stored colour."},
    {nullptr, "mask", nullptr,
     "Also write a one-plane mask NAME.mask.bin (.h, .asm): 1 where the "
     "pixel is transparent (alpha below 128), 0 where it is opaque; there "
     "the renditions have ink 0 in every plane."},
    {nullptr, "dither", "METHOD",
     "none (default), floyd-steinberg, atkinson or ordered (8 x 8 "
     "Bayer)."},
    {nullptr, "gray", "RULE",
     "A pixel's brightness: mean (default) of its channels, or luma, "
     "(299 R + 587 G + 114 B + 500) / 1000."},
    {nullptr, "gamma", "G",
     "Brightness v becomes 255 x (v / 255)^(1 / G), G from 0.1 to 10 (default 1); "
     "above 1 lightens the middle grays."},
    {nullptr, "contrast", "C",
     "Brightness v becomes 128 + (v - 128) x (100 + C) / 100, C from -100 to 100 "
     "(default 0), after --gamma."},
    {nullptr, "brightness", "B", "Add B, from -255 to 255 (default 0), after --contrast."},
    {nullptr, "levels", "RULE",
     "bands (default): the brightness's band of each mode's levels; nearest: the "
     "level whose gray is nearest, as dithering chooses."},
    {nullptr, "invert", nullptr, "Swap ink and paper: black becomes white."},
    {nullptr, "tiles", "WxH",
     "Cut the picture into WxH tiles, left to right, then top to bottom, and "
     "write them one after another, each a picture BIN of its own."},
    {nullptr, "preview", nullptr, "Also write each rendition as a PNG picture beside its output."},
    {"i", "info", nullptr,
     "Print each FILE's width and height and, for each mode, its planes, "
     "bytes per row and file size; write nothing."},
    {"q", "quiet", nullptr, "No progress and no summary."},
    {nullptr, "verbose", nullptr, "Name each file written, then the summary."},
    {"j", "jobs", "N",
     "Convert at most N FILEs at once (default: one for each processor "
     "core the program may use). Messages and --info keep the order of the "
     "FILEs."},
};

// Makes Qt's option from a table row. An empty value name is what tells Qt that the option is a
// switch; with a name, the parser demands a value after it.
QCommandLineOption OptionOf(const OptionEntry& entry) {
    QStringList names;
    if (entry.shortName) {
        names << QLatin1String(entry.shortName);
    }
    names << QLatin1String(entry.longName);
    // The null description of --mode is replaced by the mode names joined at run time, ending in
    // "or all (default all).", which a constexpr table could not hold.
    const QString description =
        entry.description ? QString::fromUtf8(entry.description)
                          : QStringLiteral("%1 (default all).").arg(Choices(ModeNames(true)));
    return QCommandLineOption(names, description,
                              entry.valueName ? QLatin1String(entry.valueName) : QString());
}

// Declares the whole command line to the parser. It has to run before parse(), which reports an
// undeclared option as an error, and the order of the addOption calls is the order of the lines in
// --help.
void DescribeCommandLine(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Converts pictures (BMP, PNG, GIF, JPEG, TGA, TIFF, WebP, PBM, PGM, PPM, "
                       "XPM, XBM) into picture BIN files for TI calculators: black and white, "
                       "4-level gray or 8-level gray."));
    for (const OptionEntry& entry : kOptions) {
        parser.addOption(OptionOf(entry));
    }
    parser.addHelpOption();
    parser.addVersionOption();
    // For Qt this is help text and no more: the parser does not insist on a FILE, so ReadInputs
    // has to check that there is one.
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Pictures to convert, the format known from the "
                                                "content whatever the name; \"-\" reads one "
                                                "from standard input. Put \"--\" before names "
                                                "that begin with \"-\"."),
                                 QStringLiteral("FILE..."));
}

// One step of reading the parsed command line into the options: a complaint ends the reading.
// The steps run in a fixed order, so that of several mistakes the first step's is reported.
using Complaint = std::optional<QString>;
using ReadStep = Complaint (*)(const QCommandLineParser&, CliOptions&);

// A repeated option takes its last value, as is usual on command lines.
Complaint ReadModes(const QCommandLineParser& parser, CliOptions& options) {
    // With no --mode the name for all modes goes through the same lookup as a typed one. The later
    // steps can therefore count on options.modes being filled, whether or not the option was
    // given.
    const QString name = parser.isSet(QStringLiteral("mode")) ? parser.value(QStringLiteral("mode"))
                                                              : QLatin1String(kAllModesName);
    const auto modes = ModesNamed(name);
    if (!modes) {
        return UnknownValue("mode", name, Choices(ModeNames(true)));
    }
    options.modes = *modes;
    return std::nullopt;
}

// Without --format the default in CliOptions stays. This step comes early because the steps for
// --calc, --asm-style, --rows, --name and the arrangement test options.format.
Complaint ReadFormat(const QCommandLineParser& parser, CliOptions& options) {
    if (parser.isSet(QStringLiteral("format"))) {
        const QString name = parser.value(QStringLiteral("format"));
        const auto format = ValueNamed(kFormats, name);
        if (!format) {
            return UnknownValue("format", name, ChoicesOf(kFormats));
        }
        options.format = *format;
    }
    return std::nullopt;
}

// Whether any mode asked for has more than one plane.
int MostPlanes(const CliOptions& options) {
    // The largest plane count among the modes asked for, not a yes or no. Modes of 1, 2 and 3
    // planes give 3, and the checks on names and Pic numbers must leave room for that many.
    int planes = 0;
    for (TGrayMode mode : options.modes) {
        planes = qMax(planes, LevelTableOf(mode)->planes);
    }
    return planes;
}

// A 68k variable's name leaves room for the plane suffix of the grayest mode asked for.
Complaint CalcNameComplaint(const CliOptions& options) {
    if (!IsTi68k(options.calc.calculator)) {
        return QStringLiteral("--name names 68k variables: a Pic or Image is chosen with --pic.");
    }
    // The eight characters of a variable name are shared with the plane suffix. As --help
    // describes it, one plane adds nothing and leaves 8, while two planes (NAMEl, NAMEd) or three
    // (NAME0 to NAME2) add one character and leave 7. Taking the grayest mode keeps one NAME
    // usable for all the modes of the run.
    return Calc68kNameRefusal(options.name, 8 - int(PlaneSuffix(0, MostPlanes(options)).size()));
}

// --calc and the options that only it takes, and --pic's number.
Complaint ReadCalcOptions(const QCommandLineParser& parser, CalcOptions& calc) {
    // These two switches need no check of their own here: ReadCalc calls this function once it
    // knows that --calc and --format var are both present, and refuses them itself when --calc is
    // missing.
    calc.single = parser.isSet(QStringLiteral("calc-single"));
    calc.archive = parser.isSet(QStringLiteral("archive"));
    if (parser.isSet(QStringLiteral("folder"))) {
        calc.folder = parser.value(QStringLiteral("folder"));
        if (!IsTi68k(calc.calculator)) {
            return QStringLiteral("--folder needs --calc ti89, ti92p or v200.");
        }
        // A folder name is held to the same rules as a variable name, but without a length
        // argument, as no plane suffix is added to it.
        if (const auto refusal = Calc68kNameRefusal(calc.folder)) {
            return refusal;
        }
    }
    if (parser.isSet(QStringLiteral("pic"))) {
        const QString value = parser.value(QStringLiteral("pic"));
        // One digit and nothing else, so toInt below cannot fail or leave 0 to 9. "10" is refused;
        // the tenth Pic is written as 0.
        static const QRegularExpression digit(QStringLiteral("^[0-9]$"));
        if (!digit.match(value).hasMatch()) {
            return QStringLiteral("Invalid Pic '%1': use 1 to 9 or 0.").arg(value);
        }
        if (IsTi68k(calc.calculator)) {
            return QStringLiteral("--pic needs --calc ti83p, ti84pcse or ti84pce.");
        }
        calc.firstPic = value.toInt();
    }
    return std::nullopt;
}

// Keeps --calc and --format var together: either one without the other is a complaint. It relies
// on ReadModes and ReadFormat having run, for the plane count and the format.
Complaint ReadCalc(const QCommandLineParser& parser, CliOptions& options) {
    const bool var = options.format == OutputFormat::Var;
    if (!parser.isSet(QStringLiteral("calc"))) {
        if (var) {
            return QStringLiteral("--format var needs --calc %1.").arg(ChoicesOf(kCalculators));
        }
        // Without --calc these four would be read by nobody, so they are refused rather than
        // silently dropped. The first one set, in this order, is the one named.
        for (const char* option : {"calc-single", "folder", "pic", "archive"}) {
            if (parser.isSet(QLatin1String(option))) {
                return QStringLiteral("--%1 needs --format var.").arg(QLatin1String(option));
            }
        }
        return std::nullopt;
    }
    const QString name = parser.value(QStringLiteral("calc"));
    const auto calculator = ValueNamed(kCalculators, name);
    if (!calculator) {
        return UnknownValue("calculator", name, ChoicesOf(kCalculators));
    }
    // Tested after the name, so "--calc foo --format c" is reported as an unknown calculator, and
    // the missing format is reported once the name is right.
    if (!var) {
        return QStringLiteral("--calc needs --format var.");
    }
    // Must be stored before ReadCalcOptions is called, because its checks of --folder and --pic
    // ask which calculator was chosen.
    options.calc.calculator = *calculator;
    if (const Complaint complaint = ReadCalcOptions(parser, options.calc)) {
        return complaint;
    }
    // On this calculator a gray picture takes one Pic for each plane, in the order 1 to 9 and then
    // 0. Three planes from Pic9 would take Pic9 and Pic0 and have none for the third, so the run
    // is refused before anything is written.
    if (*calculator == Calculator::Ti83Plus &&
        MostPlanes(options) > PicsFrom(options.calc.firstPic)) {
        return QStringLiteral("%1 planes from Pic%2 run past Pic0: choose an earlier --pic.")
            .arg(MostPlanes(options))
            .arg(options.calc.firstPic);
    }
    return std::nullopt;
}

// Runs before ReadName, which needs the style to know the reserved words, and before
// ReadArrangement, which needs it to know whether the assembler's words may be wider than a byte.
Complaint ReadAsmStyle(const QCommandLineParser& parser, CliOptions& options) {
    if (parser.isSet(QStringLiteral("asm-style"))) {
        const QString name = parser.value(QStringLiteral("asm-style"));
        const auto style = ValueNamed(kAsmStyles, name);
        if (!style) {
            return UnknownValue("asm style", name, ChoicesOf(kAsmStyles));
        }
        if (options.format != OutputFormat::Asm) {
            return QStringLiteral("--asm-style needs --format asm.");
        }
        options.asmStyle = *style;
    }
    return std::nullopt;
}

// Rows are a matter of how source text is laid out, so the two binary formats are refused; the
// layout of the data itself is --layout's business.
Complaint ReadRows(const QCommandLineParser& parser, CliOptions& options) {
    options.rows = parser.isSet(QStringLiteral("rows"));
    if (options.rows &&
        (options.format == OutputFormat::Bin || options.format == OutputFormat::Var)) {
        return NeedsSourceFormat("rows");
    }
    return std::nullopt;
}

// The same option means two things: a calculator variable's name with --format var, and a label or
// array name with c and asm. The var branch leaves before the identifier tests, since the
// calculator has naming rules of its own.
Complaint ReadName(const QCommandLineParser& parser, CliOptions& options) {
    if (!parser.isSet(QStringLiteral("name"))) {
        return std::nullopt;
    }
    options.name = parser.value(QStringLiteral("name"));
    if (options.format == OutputFormat::Var) {
        return CalcNameComplaint(options);
    }
    if (options.format == OutputFormat::Bin) {
        return NeedsSourceFormat("name");
    }
    if (!IsIdentifier(options.name)) {
        return QStringLiteral(
                   "Invalid name '%1': use an ASCII letter or underscore, then ASCII "
                   "letters, digits and underscores.")
            .arg(options.name);
    }
    // Needs the format and the assembler style as well as the name, because a word that is an
    // instruction or register in one output can be an ordinary label in another. That is why
    // --format and --asm-style are read first.
    if (IsReservedName(options.name, options.format, options.asmStyle)) {
        return QStringLiteral(
                   "The name '%1' is reserved in this output (a keyword, a standard "
                   "name, a register or an instruction): choose another.")
            .arg(options.name);
    }
    return std::nullopt;
}

// --fit, --fill, --pad and --tiles, in that order.
Complaint ReadSizes(const QCommandLineParser& parser, CliOptions& options) {
    // Pairs each option with the SpriteWork field that it fills, by pointer to member, so one loop
    // reads all four. Another option of the form WxH needs a row here, a field in SpriteWork and
    // its entry in kOptions.
    const struct {
        const char* option;
        const char* example;
        QSize SpriteWork::*size;
    } sizes[] = {{"fit", "128x64", &SpriteWork::fit},
                 {"fill", "160x100", &SpriteWork::fill},
                 {"pad", "160x100", &SpriteWork::pad},
                 {"tiles", "16x16", &SpriteWork::tiles}};
    if (parser.isSet(QStringLiteral("bin-size"))) {
        const QString value = parser.value(QStringLiteral("bin-size"));
        const auto parsed = SizeNamed(value);
        if (!parsed) {
            return InvalidSize(value, "bin-size", "96x64");
        }
        // The size alone does not say how many planes the file holds, so the mode must say it.
        // Leaving --mode out means all modes, so --bin-size without -m ends here too.
        if (options.modes.size() != 1) {
            return QStringLiteral("--bin-size needs one mode (-m %1): the BIN file's planes.")
                .arg(Choices(ModeNames(false)));
        }
        options.binSize = *parsed;
    }
    for (const auto& [option, example, size] : sizes) {
        if (parser.isSet(QLatin1String(option))) {
            const QString value = parser.value(QLatin1String(option));
            const auto parsed = SizeNamed(value);
            if (!parsed) {
                return InvalidSize(value, option, example);
            }
            // Writes through the pointer to member of this row: for "--tiles 16x16" the target is
            // options.sprite.tiles. Fields whose option is absent are left as they were.
            options.sprite.*size = *parsed;
        }
    }
    return std::nullopt;
}

// Colour names are looked up by the module of whole-picture work, which is asked here just when
// --background is given. Without the option the field keeps its default, and --help describes what
// then becomes of transparency.
Complaint ReadBackground(const QCommandLineParser& parser, CliOptions& options) {
    if (parser.isSet(QStringLiteral("background"))) {
        const QString name = parser.value(QStringLiteral("background"));
        const auto color = TheWholePictures().colorNamed(name);
        if (!color) {
            return UnknownValue("colour", name, QStringLiteral("a name such as white, or #RRGGBB"));
        }
        options.sprite.background = *color;
    }
    return std::nullopt;
}

Complaint ReadDither(const QCommandLineParser& parser, CliOptions& options) {
    if (parser.isSet(QStringLiteral("dither"))) {
        const QString name = parser.value(QStringLiteral("dither"));
        const auto dither = DitherNamed(name);
        if (!dither) {
            QStringList names;
            // The list for the message is spelled out by hand, apart from DitherNamed, which does
            // the accepting. A new method has to be added here as well, or the error will not
            // offer it.
            for (Dither method :
                 {Dither::None, Dither::FloydSteinberg, Dither::Atkinson, Dither::Ordered}) {
                names << DitherName(method);
            }
            return UnknownValue("dithering", name, Choices(names));
        }
        options.sprite.dither = *dither;
    }
    return std::nullopt;
}

// The value of a number option, when given, into `value`: from `least` to `most`, and a whole
// number when `whole`.
Complaint ReadNumber(const QCommandLineParser& parser, const char* option, double least,
                     double most, bool whole, double& value) {
    // Leaves `value` untouched when the option is absent, so the caller's starting value serves as
    // the default.
    if (!parser.isSet(QLatin1String(option))) {
        return std::nullopt;
    }
    const QString text = parser.value(QLatin1String(option));
    bool ok = false;
    // A whole number is read with toInt, so "1.5" fails for --contrast instead of being cut to 1,
    // while --gamma takes it.
    const double read = whole ? double(text.toInt(&ok)) : text.toDouble(&ok);
    if (!ok || !std::isfinite(read) || read < least || read > most) {
        return QStringLiteral("Invalid value '%1' for --%2: use a %3 from %4 to %5.")
            .arg(text, QLatin1String(option),
                 whole ? QStringLiteral("whole number") : QStringLiteral("number"))
            .arg(least)
            .arg(most);
    }
    value = read;
    return std::nullopt;
}

// The value of a rule option, when given, by name from `table`, into `value`.
template <typename T, std::size_t N>
Complaint ReadRule(const QCommandLineParser& parser, const char* option, const Named<T> (&table)[N],
                   T& value) {
    // The option's long name serves twice, as the parser's key and as the noun of the complaint:
    // "--layout foo" gives "Unknown layout 'foo': use ...". As in ReadNumber, an absent option
    // leaves `value` alone.
    if (parser.isSet(QLatin1String(option))) {
        const QString name = parser.value(QLatin1String(option));
        const auto named = ValueNamed(table, name);
        if (!named) {
            return UnknownValue(option, name, ChoicesOf(table));
        }
        value = *named;
    }
    return std::nullopt;
}

// Calculator variables are whole pictures of the renditions.
Complaint CheckCalcSprite(const CliOptions& options) {
    // Called at the end of ReadSwitches, when the mask switch has just been stored and --tiles has
    // been read by ReadSizes; called any earlier it would see neither.
    if (options.format == OutputFormat::Var) {
        if (options.sprite.mask) {
            return QStringLiteral("--mask needs --format bin, c or asm.");
        }
        if (options.sprite.tiles.isValid()) {
            return QStringLiteral("--tiles needs --format bin, c or asm.");
        }
    }
    return std::nullopt;
}

// --crop, --screen and --gravity, and that one size at most says how the picture is scaled.
Complaint ReadFrame(const QCommandLineParser& parser, CliOptions& options) {
    SpriteWork& work = options.sprite;
    if (parser.isSet(QStringLiteral("crop"))) {
        // The third group takes the size as one piece and hands it to SizeNamed, so the limits of
        // 1 to 32767 hold for a crop too. X and Y are digits without a sign, so a part cannot
        // start left of or above the picture.
        static const QRegularExpression crop(
            QStringLiteral("^([0-9]{1,5}),([0-9]{1,5}),([0-9]{1,5}x[0-9]{1,5})$"));
        const QString value = parser.value(QStringLiteral("crop"));
        const QRegularExpressionMatch match = crop.match(value);
        const auto size = match.hasMatch() ? SizeNamed(match.captured(3)) : std::nullopt;
        if (!size) {
            return QStringLiteral(
                       "Invalid part '%1' for --crop: use X,Y,WIDTHxHEIGHT, for "
                       "example 0,0,160x100.")
                .arg(value);
        }
        // "8,4,16x16" gives a rectangle with its top left pixel at (8, 4), covering columns 8 to
        // 23 and rows 4 to 19.
        work.crop = QRect(QPoint(match.captured(1).toInt(), match.captured(2).toInt()), *size);
    }
    // Starts with width 0, which after ReadRule means that --screen was not given.
    ScreenSize screen{};
    if (const Complaint c = ReadRule(parser, "screen", kScreens, screen)) {
        return c;
    }
    if (screen.width > 0) {
        if (work.fill.isValid()) {
            return ExcludeEachOther("fill", "screen");
        }
        // A screen is stored as a plain fill, so the code after this step has one case fewer to
        // know: "--screen ti89" is "--fill 160x100". The test above must come first, or the screen
        // would quietly replace the size given with --fill.
        work.fill = QSize(screen.width, screen.height);
    }
    // Each given size counts 1, and a screen counts as the fill it has become. "--fit 64x64 --pad
    // 96x64" makes 2 and is refused; none or one passes. ReadSizes must have run before this.
    const int sizes = int(work.fit.isValid()) + int(work.fill.isValid()) + int(work.pad.isValid());
    if (sizes > 1) {
        return QStringLiteral("--fit, --fill (or --screen) and --pad exclude each other.");
    }
    return ReadRule(parser, "gravity", kGravities, work.gravity);
}

// --gray, --gamma, --contrast, --brightness and --levels, in that order.
Complaint ReadTone(const QCommandLineParser& parser, CliOptions& options) {
    Tone& tone = options.sprite.tone;
    // ReadNumber works in doubles, while the tone keeps these two as integers, so they are read
    // into locals first. 0 is the default of both.
    double contrast = 0;
    double brightness = 0;
    Complaint complaint = ReadRule(parser, "gray", kGrayRules, tone.gray);
    // Once a complaint is set, this line and those like it pass it on without reading further, so
    // the first mistake in the tone options is the one reported.
    complaint = complaint ? complaint
                          : ReadNumber(parser, "gamma", kLeastGamma, kMostGamma, false, tone.gamma);
    complaint = complaint ? complaint : ReadNumber(parser, "contrast", -100, 100, true, contrast);
    complaint =
        complaint ? complaint : ReadNumber(parser, "brightness", -255, 255, true, brightness);
    complaint = complaint ? complaint : ReadRule(parser, "levels", kLevelRules, tone.levels);
    // The conversion loses nothing, as ReadNumber was told to accept whole numbers only. After a
    // complaint the values no longer matter, because the caller drops the options.
    tone.contrast = int(contrast);
    tone.brightness = int(brightness);
    return complaint;
}

// The options that take no value, and the output and folder names as given.
Complaint ReadSwitches(const QCommandLineParser& parser, CliOptions& options) {
    options.sprite.mask = parser.isSet(QStringLiteral("mask"));
    options.sprite.invert = parser.isSet(QStringLiteral("invert"));
    // Empty both when the option is absent and when it was given as an empty text. The later
    // checks ask isSet to tell the two apart.
    options.output = parser.value(QStringLiteral("output"));
    options.directory = parser.value(QStringLiteral("directory"));
    options.preview = parser.isSet(QStringLiteral("preview"));
    options.info = parser.isSet(QStringLiteral("info"));
    options.quiet = parser.isSet(QStringLiteral("quiet"));
    options.verbose = parser.isSet(QStringLiteral("verbose"));
    if (options.quiet && options.verbose) {
        return ExcludeEachOther("quiet", "verbose");
    }
    return CheckCalcSprite(options);
}

// --word, --stdint and --layout, after --mask.
Complaint ReadArrangement(const QCommandLineParser& parser, CliOptions& options) {
    // Comes after the steps that store the format, the assembler style and the mask, as it tests
    // all three.
    Arrangement& arrangement = options.arrangement;
    const bool source = options.format == OutputFormat::C || options.format == OutputFormat::Asm;
    if (const Complaint c = ReadRule(parser, "word", kWords, arrangement.word)) {
        return c;
    }
    // 0 means that no --word was given, so this refuses just a width that was asked for in an
    // output that is not source text.
    if (arrangement.word > 0 && !source) {
        return NeedsSourceFormat("word");
    }
    // A word of 8 bits is a byte, which the z80 styles can write, so it passes with any style.
    // "--word 16 --asm-style tasm" is refused, and "--word 16 --asm-style gas" goes through.
    if (arrangement.word > 8 && options.format == OutputFormat::Asm &&
        !HasWords(options.asmStyle)) {
        return QStringLiteral(
                   "--word %1 needs --asm-style gas or motorola: the z80 styles write bytes "
                   "only.")
            .arg(arrangement.word);
    }
    options.stdintTypes = parser.isSet(QStringLiteral("stdint"));
    if (options.stdintTypes && options.format != OutputFormat::C) {
        return QStringLiteral("--stdint needs --format c.");
    }
    if (const Complaint c = ReadRule(parser, "layout", kRowOrders, arrangement.order)) {
        return c;
    }
    // Asks whether the option was given, not which order came out, so "--layout planes" is refused
    // with --format var even though it names the default.
    if (parser.isSet(QStringLiteral("layout")) && options.format == OutputFormat::Var) {
        return QStringLiteral("--layout needs --format bin, c or asm.");
    }
    if (arrangement.order == RowOrder::Masked && !options.sprite.mask) {
        return QStringLiteral("--layout masked needs --mask.");
    }
    return std::nullopt;
}

Complaint ReadJobs(const QCommandLineParser& parser, CliOptions& options) {
    if (parser.isSet(QStringLiteral("jobs"))) {
        const QString value = parser.value(QStringLiteral("jobs"));
        bool number = false;
        // A text that is not a number, or is too large for an int, gives 0 with `number` false,
        // and the test below refuses it. There is no upper limit here, and without --jobs the
        // default in CliOptions stays.
        options.jobs = value.toInt(&number);
        if (!number || options.jobs < 1) {
            return QStringLiteral("Invalid number of jobs '%1': use 1 or more.").arg(value);
        }
    }
    return std::nullopt;
}

Complaint ReadInputs(const QCommandLineParser& parser, CliOptions& options) {
    // Must be stored before CheckOutput runs, where the number of inputs decides between one
    // output file and a bank.
    options.inputs = parser.positionalArguments();
    if (options.inputs.isEmpty()) {
        return QStringLiteral("No input file.");
    }
    // Reading standard input uses it up, so a second "-" would find nothing left. The same file
    // named twice is not refused here.
    if (options.inputs.count(QStringLiteral("-")) > 1) {
        return QStringLiteral("Standard input (-) can be read only once.");
    }
    if (options.binSize.isValid() && options.inputs.contains(QStringLiteral("-"))) {
        return QStringLiteral("--bin-size reads files, not standard input.");
    }
    return std::nullopt;
}

// Holds the rules for --output and has nothing to say without it. It tells one FILE from a bank,
// and the order of the tests decides which of several conflicts the user hears of.
Complaint CheckOutput(const QCommandLineParser& parser, const CliOptions& options) {
    if (!parser.isSet(QStringLiteral("output"))) {
        return std::nullopt;
    }
    if (options.output.isEmpty()) {
        return QStringLiteral("The output name is empty.");
    }
    // One path can hold one rendition, so a single FILE must come with a single mode. A bank is
    // let through, as it makes its own file name for each mode.
    if (options.inputs.size() == 1 && options.modes.size() != 1) {
        return QStringLiteral("--output with one FILE needs one mode (%1).")
            .arg(Choices(ModeNames(false)));
    }
    if (options.bank()) {
        if (options.format == OutputFormat::Var) {
            return QStringLiteral(
                "--output with several FILEs writes a bank: use --format bin, c or asm.");
        }
        if (options.toStandardOutput()) {
            return QStringLiteral(
                "A bank (several FILEs with --output) needs an output file, "
                "not standard output.");
        }
        if (options.preview) {
            return QStringLiteral(
                "--preview writes beside each output: a bank (several FILEs with --output) "
                "takes none.");
        }
    }
    if (parser.isSet(QStringLiteral("directory"))) {
        return ExcludeEachOther("output", "directory");
    }
    // A bank to standard output was refused above, so from here on standard output means a single
    // FILE. This and the two tests below refuse extra files that are named after the output, since
    // a stream gives them no name.
    if (options.preview && options.toStandardOutput()) {
        return NeedsOutputFile("preview");
    }
    // Asks for a mask file rather than for a mask: with --layout masked the mask's rows go in
    // among the planes, and there is no second file to place.
    if (options.maskFile() && options.toStandardOutput()) {
        return NeedsOutputFile("mask");
    }
    if (options.calc.single && options.toStandardOutput()) {
        return NeedsOutputFile("calc-single");
    }
    return std::nullopt;
}

// The last step, as it needs the format, the preview switch and the inputs together. CheckOutput
// goes first, so "--info --output x" with one FILE and no --mode is told that it needs one mode,
// and hears of the --info conflict after that is mended.
Complaint CheckFolderAndInfo(const QCommandLineParser& parser, CliOptions& options) {
    if (const Complaint complaint = CheckOutput(parser, options)) {
        return complaint;
    }
    options.index = parser.isSet(QStringLiteral("index"));
    if (options.index && (options.format != OutputFormat::Bin || !options.bank())) {
        return QStringLiteral(
            "--index needs a BIN bank: --format bin and several FILEs with --output.");
    }
    // An empty folder name would look just like no folder to later code, and the outputs would go
    // beside the inputs instead of where the user meant.
    if (parser.isSet(QStringLiteral("directory")) && options.directory.isEmpty()) {
        return QStringLiteral("The output folder's name is empty.");
    }
    // Tests whether --format was typed, not its value, so "--info --format bin" is refused
    // although bin is the default.
    if (options.info &&
        (parser.isSet(QStringLiteral("output")) || parser.isSet(QStringLiteral("directory")) ||
         parser.isSet(QStringLiteral("format")) || options.preview)) {
        return QStringLiteral(
            "--info writes nothing: it takes no --output, --directory, "
            "--format or --preview.");
    }
    return std::nullopt;
}

// The order carries meaning beyond which error comes first. Modes and format lead because many
// steps read them; --asm-style precedes --name and --word; the sizes precede --screen and the
// check of --tiles; the switches precede --layout masked; and the inputs precede the output
// checks. A new step belongs after those whose results it reads.
constexpr ReadStep kReadSteps[] = {ReadModes,       ReadFormat, ReadCalc,   ReadAsmStyle,
                                   ReadRows,        ReadName,   ReadSizes,  ReadBackground,
                                   ReadDither,      ReadFrame,  ReadTone,   ReadSwitches,
                                   ReadArrangement, ReadJobs,   ReadInputs, CheckFolderAndInfo};

// Leaves the options at their defaults. That is enough for help, version and errors; for a run,
// ParseCommandLine fills them in afterwards.
ParsedCommandLine Parsed(ParsedCommandLine::Action action, const QString& text = QString()) {
    ParsedCommandLine parsed;
    parsed.action = action;
    parsed.text = text;
    return parsed;
}

}  // namespace

// The first of the arguments must be the program's own name, as Qt's parser skips it. Nothing is
// printed and the program is not ended here: the caller acts on the result.
ParsedCommandLine ParseCommandLine(const QStringList& arguments) {
    using Action = ParsedCommandLine::Action;
    QCommandLineParser parser;
    DescribeCommandLine(parser);
    // parse() is used rather than process(), which would print its error and exit by itself. It
    // catches unknown options and missing values; whether a value makes sense is left to the
    // steps.
    if (!parser.parse(arguments)) {
        return Parsed(Action::UsageError, parser.errorText());
    }
    // Answered before the steps run, so --help works without a FILE and beside a bad value. An
    // unknown option still wins, because parse() has already failed by then.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        // Named as installed, not by the path that it was started from.
        const QString help = parser.helpText();
        // The first line of Qt's text holds the usage with the program's path. The text is kept
        // from its first line break on, and the fixed usage line takes the place of what was cut.
        return Parsed(Action::Help, QStringLiteral("Usage: penumbrix-convert [options] FILE...") +
                                        help.mid(help.indexOf(QLatin1Char('\n'))));
    }
    if (parser.isSet(QStringLiteral("version"))) {
        return Parsed(Action::Version);
    }
    ParsedCommandLine parsed = Parsed(Action::Run);
    for (const ReadStep step : kReadSteps) {
        // On a complaint a new result is returned, so options that were read halfway do not reach
        // the caller.
        if (const Complaint complaint = step(parser, parsed.options)) {
            return Parsed(Action::UsageError, *complaint);
        }
    }
    return parsed;
}
