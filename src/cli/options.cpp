#include "cli/options.h"

#include <QColor>
#include <QCommandLineParser>
#include <QRegularExpression>
#include <optional>

#include "cli/outputnames.h"
#include "cli/reservednames.h"

namespace {

std::optional<std::vector<TGrayMode>> ModesNamed(const QString& name) {
    if (name == QLatin1String("all")) {
        return std::vector<TGrayMode>(kRenditionModes.begin(), kRenditionModes.end());
    }
    for (TGrayMode mode : kRenditionModes) {
        if (name == ModeName(mode)) {
            return std::vector<TGrayMode>{mode};
        }
    }
    return std::nullopt;
}

std::optional<OutputFormat> FormatNamed(const QString& name) {
    if (name == QLatin1String("bin")) {
        return OutputFormat::Bin;
    }
    if (name == QLatin1String("c")) {
        return OutputFormat::C;
    }
    if (name == QLatin1String("asm")) {
        return OutputFormat::Asm;
    }
    return std::nullopt;
}

std::optional<AsmStyle> AsmStyleNamed(const QString& name) {
    if (name == QLatin1String("tasm")) {
        return AsmStyle::Tasm;
    }
    if (name == QLatin1String("z80")) {
        return AsmStyle::Z80;
    }
    if (name == QLatin1String("gas")) {
        return AsmStyle::Gas;
    }
    if (name == QLatin1String("motorola")) {
        return AsmStyle::Motorola;
    }
    return std::nullopt;
}

// "#RRGGBB" or a colour name such as "white".
std::optional<QRgb> ColorNamed(const QString& name) {
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (name.startsWith(QLatin1Char('#')) ? !hex.match(name).hasMatch()
                                          : !QColor::isValidColorName(name)) {
        return std::nullopt;
    }
    return QColor::fromString(name).rgb();
}

// "WxH", each side 1 to 32767 pixels.
std::optional<QSize> SizeNamed(const QString& text) {
    static const QRegularExpression size(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$"));
    const QRegularExpressionMatch match = size.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const int w = match.captured(1).toInt();
    const int h = match.captured(2).toInt();
    if (w < 1 || h < 1 || w > 32767 || h > 32767) {
        return std::nullopt;
    }
    return QSize(w, h);
}

ParsedCommandLine UsageError(const QString& complaint) {
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::UsageError;
    parsed.text = complaint;
    return parsed;
}

}  // namespace

QString ModeName(TGrayMode mode) {
    switch (mode) {
        case gmBW:
            return QStringLiteral("bw");
        case gmG4:
            return QStringLiteral("g4");
        case gmG8:
            return QStringLiteral("g8");
        default:
            return QString();
    }
}

ParsedCommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Converts pictures (BMP, PNG, GIF, JPEG, TGA, TIFF, WebP, PBM, PGM, PPM, "
                       "XPM, XBM) into picture BIN files for TI calculators: black and white, "
                       "4-level gray or 8-level gray."));
    const QCommandLineOption modeOption({QStringLiteral("m"), QStringLiteral("mode")},
                                        QStringLiteral("bw, g4, g8 or all (default all)."),
                                        QStringLiteral("MODE"));
    const QCommandLineOption outputOption(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("The output file; only with one FILE and one mode. \"-\" writes to "
                       "standard output."),
        QStringLiteral("PATH"));
    const QCommandLineOption directoryOption(
        {QStringLiteral("d"), QStringLiteral("directory")},
        QStringLiteral("Folder for the outputs (default: beside each FILE); created if missing."),
        QStringLiteral("DIR"));
    const QCommandLineOption formatOption({QStringLiteral("f"), QStringLiteral("format")},
                                          QStringLiteral("bin (default), c or asm."),
                                          QStringLiteral("FORMAT"));
    const QCommandLineOption previewOption(
        QStringLiteral("preview"),
        QStringLiteral("Also write each rendition as a PNG picture beside its output."));
    const QCommandLineOption infoOption(
        {QStringLiteral("i"), QStringLiteral("info")},
        QStringLiteral("Print each FILE's width and height and, for each mode, its planes, "
                       "bytes per row and file size; write nothing."));
    const QCommandLineOption quietOption({QStringLiteral("q"), QStringLiteral("quiet")},
                                         QStringLiteral("No progress and no summary."));
    const QCommandLineOption asmStyleOption(
        QStringLiteral("asm-style"),
        QStringLiteral("With --format asm: tasm (default; .db $XX), z80 (db, for pasmo and "
                       "z80asm), gas (.byte 0xXX, GNU as for z80 and 68k) or motorola (dc.b "
                       "$XX, 68k)."),
        QStringLiteral("STYLE"));
    const QCommandLineOption rowsOption(
        QStringLiteral("rows"),
        QStringLiteral("With --format c or asm: one pixel row per line, in binary in asm "
                       "(hex in C, which has no binary literal)."));
    const QCommandLineOption nameOption(
        {QStringLiteral("n"), QStringLiteral("name")},
        QStringLiteral("With --format c or asm: the label and array name, an identifier "
                       "(default: from the output's file name). With several modes the mode "
                       "is appended (NAME_g4); with several FILEs each keeps its default."),
        QStringLiteral("NAME"));
    const QCommandLineOption verboseOption(
        QStringLiteral("verbose"), QStringLiteral("Name each file written, then the summary."));
    const QCommandLineOption jobsOption(
        {QStringLiteral("j"), QStringLiteral("jobs")},
        QStringLiteral("Convert at most N FILEs at once (default: one for each processor core "
                       "the program may use). Messages and --info keep the order of the "
                       "FILEs."),
        QStringLiteral("N"));
    const QCommandLineOption fitOption(
        QStringLiteral("fit"),
        QStringLiteral("Scale a larger picture down to fit inside WxH (for example 128x64), "
                       "keeping its aspect ratio, by area averaging, before converting."),
        QStringLiteral("WxH"));
    const QCommandLineOption backgroundOption(
        QStringLiteral("background"),
        QStringLiteral("Put the picture over this colour first (a name such as white, or "
                       "#RRGGBB); otherwise transparency is ignored and each pixel keeps its "
                       "stored colour."),
        QStringLiteral("COLOR"));
    const QCommandLineOption maskOption(
        QStringLiteral("mask"),
        QStringLiteral("Also write a one-plane mask NAME.mask.bin (.h, .asm): 1 where the pixel "
                       "is transparent (alpha below 128), 0 where it is opaque."));
    const QCommandLineOption ditherOption(
        QStringLiteral("dither"),
        QStringLiteral("none (default), floyd-steinberg, atkinson or ordered (8 x 8 Bayer)."),
        QStringLiteral("METHOD"));
    const QCommandLineOption invertOption(
        QStringLiteral("invert"), QStringLiteral("Swap ink and paper: black becomes white."));
    const QCommandLineOption tilesOption(
        QStringLiteral("tiles"),
        QStringLiteral("Cut the picture into WxH tiles, left to right, then top to bottom, and "
                       "write them one after another, each a picture BIN of its own."),
        QStringLiteral("WxH"));
    parser.addOptions({modeOption, outputOption, directoryOption, formatOption, asmStyleOption,
                       rowsOption, nameOption, fitOption, backgroundOption, maskOption,
                       ditherOption, invertOption, tilesOption, previewOption, infoOption,
                       quietOption, verboseOption, jobsOption});
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Pictures to convert, the format known from the "
                                                "content whatever the name; \"-\" reads one "
                                                "from standard input. Put \"--\" before names "
                                                "that begin with \"-\"."),
                                 QStringLiteral("FILE..."));

    if (!parser.parse(arguments)) {
        return UsageError(parser.errorText());
    }
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        ParsedCommandLine parsed;
        parsed.action = ParsedCommandLine::Action::Help;
        // Named as installed, not by the path that it was started from.
        const QString help = parser.helpText();
        parsed.text = QStringLiteral("Usage: penumbrix-convert [options] FILE...") +
                      help.mid(help.indexOf(QLatin1Char('\n')));
        return parsed;
    }
    if (parser.isSet(versionOption)) {
        ParsedCommandLine parsed;
        parsed.action = ParsedCommandLine::Action::Version;
        return parsed;
    }

    CliOptions options;
    // A repeated option takes its last value, as is usual on command lines.
    const QString modeName =
        parser.isSet(modeOption) ? parser.value(modeOption) : QStringLiteral("all");
    const auto modes = ModesNamed(modeName);
    if (!modes) {
        return UsageError(
            QStringLiteral("Unknown mode '%1': use bw, g4, g8 or all.").arg(modeName));
    }
    options.modes = *modes;
    if (parser.isSet(formatOption)) {
        const auto format = FormatNamed(parser.value(formatOption));
        if (!format) {
            return UsageError(QStringLiteral("Unknown format '%1': use bin, c or asm.")
                                  .arg(parser.value(formatOption)));
        }
        options.format = *format;
    }
    if (parser.isSet(asmStyleOption)) {
        const auto style = AsmStyleNamed(parser.value(asmStyleOption));
        if (!style) {
            return UsageError(
                QStringLiteral("Unknown asm style '%1': use tasm, z80, gas or motorola.")
                    .arg(parser.value(asmStyleOption)));
        }
        if (options.format != OutputFormat::Asm) {
            return UsageError(QStringLiteral("--asm-style needs --format asm."));
        }
        options.asmStyle = *style;
    }
    options.rows = parser.isSet(rowsOption);
    if (options.rows && options.format == OutputFormat::Bin) {
        return UsageError(QStringLiteral("--rows needs --format c or asm."));
    }
    if (parser.isSet(nameOption)) {
        options.name = parser.value(nameOption);
        if (options.format == OutputFormat::Bin) {
            return UsageError(QStringLiteral("--name needs --format c or asm."));
        }
        if (!IsIdentifier(options.name)) {
            return UsageError(
                QStringLiteral("Invalid name '%1': use an ASCII letter or underscore, then "
                               "ASCII letters, digits and underscores.")
                    .arg(options.name));
        }
        if (IsReservedName(options.name, options.format, options.asmStyle)) {
            return UsageError(QStringLiteral("The name '%1' is a keyword, register or "
                                             "instruction in this output: choose another.")
                                  .arg(options.name));
        }
    }
    if (parser.isSet(fitOption)) {
        const auto fit = SizeNamed(parser.value(fitOption));
        if (!fit) {
            return UsageError(QStringLiteral("Invalid size '%1' for --fit: use WIDTHxHEIGHT, "
                                             "for example 128x64.")
                                  .arg(parser.value(fitOption)));
        }
        options.sprite.fit = *fit;
    }
    if (parser.isSet(tilesOption)) {
        const auto tiles = SizeNamed(parser.value(tilesOption));
        if (!tiles) {
            return UsageError(QStringLiteral("Invalid size '%1' for --tiles: use WIDTHxHEIGHT, "
                                             "for example 16x16.")
                                  .arg(parser.value(tilesOption)));
        }
        options.sprite.tiles = *tiles;
    }
    if (parser.isSet(backgroundOption)) {
        const auto color = ColorNamed(parser.value(backgroundOption));
        if (!color) {
            return UsageError(
                QStringLiteral("Unknown colour '%1': use a name such as white, or #RRGGBB.")
                    .arg(parser.value(backgroundOption)));
        }
        options.sprite.background = *color;
    }
    if (parser.isSet(ditherOption)) {
        const auto dither = DitherNamed(parser.value(ditherOption));
        if (!dither) {
            return UsageError(QStringLiteral("Unknown dithering '%1': use none, "
                                             "floyd-steinberg, atkinson or ordered.")
                                  .arg(parser.value(ditherOption)));
        }
        options.sprite.dither = *dither;
    }
    options.sprite.mask = parser.isSet(maskOption);
    options.sprite.invert = parser.isSet(invertOption);
    options.output = parser.value(outputOption);
    options.directory = parser.value(directoryOption);
    options.preview = parser.isSet(previewOption);
    options.info = parser.isSet(infoOption);
    options.quiet = parser.isSet(quietOption);
    options.verbose = parser.isSet(verboseOption);
    if (options.quiet && options.verbose) {
        return UsageError(QStringLiteral("--quiet and --verbose exclude each other."));
    }
    if (parser.isSet(jobsOption)) {
        bool number = false;
        options.jobs = parser.value(jobsOption).toInt(&number);
        if (!number || options.jobs < 1) {
            return UsageError(QStringLiteral("Invalid number of jobs '%1': use 1 or more.")
                                  .arg(parser.value(jobsOption)));
        }
    }
    options.inputs = parser.positionalArguments();

    if (options.inputs.isEmpty()) {
        return UsageError(QStringLiteral("No input file."));
    }
    if (options.inputs.count(QStringLiteral("-")) > 1) {
        return UsageError(QStringLiteral("Standard input (-) can be read only once."));
    }
    if (parser.isSet(outputOption)) {
        if (options.output.isEmpty()) {
            return UsageError(QStringLiteral("The output name is empty."));
        }
        if (options.inputs.size() != 1 || options.modes.size() != 1) {
            return UsageError(
                QStringLiteral("--output needs exactly one FILE and one mode "
                               "(bw, g4 or g8)."));
        }
        if (parser.isSet(directoryOption)) {
            return UsageError(QStringLiteral("--output and --directory exclude each other."));
        }
        if (options.preview && options.toStandardOutput()) {
            return UsageError(
                QStringLiteral("--preview needs an output file, not standard "
                               "output."));
        }
        if (options.sprite.mask && options.toStandardOutput()) {
            return UsageError(QStringLiteral("--mask needs an output file, not standard output."));
        }
    }
    if (parser.isSet(directoryOption) && options.directory.isEmpty()) {
        return UsageError(QStringLiteral("The output folder's name is empty."));
    }
    if (options.info && (parser.isSet(outputOption) || parser.isSet(directoryOption) ||
                         parser.isSet(formatOption) || options.preview)) {
        return UsageError(
            QStringLiteral("--info writes nothing: it takes no --output, "
                           "--directory, --format or --preview."));
    }

    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::Run;
    parsed.options = std::move(options);
    return parsed;
}
