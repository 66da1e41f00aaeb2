#include "cli/options.h"

#include <QCommandLineParser>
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
        QStringLiteral("Converts BMP pictures into picture BIN files for TI calculators: "
                       "black and white, 4-level gray or 8-level gray."));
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
    parser.addOptions({modeOption, outputOption, directoryOption, formatOption, asmStyleOption,
                       rowsOption, nameOption, previewOption, infoOption, quietOption,
                       verboseOption, jobsOption});
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("BMP pictures to convert; \"-\" reads one from "
                                                "standard input. Put \"--\" before names that "
                                                "begin with \"-\"."),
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
