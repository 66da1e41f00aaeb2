#include "cli/outputplan.h"

#include "cli/messages.h"
#include "output/outputnames.h"

namespace {

// An output beside its preview when previews are asked for.
PlannedOutput WithPreview(PlannedOutput out, const CliOptions& options) {
    if (options.preview) {
        out.preview = PreviewPath(out.path);
    }
    return out;
}

// Calculator variables: a group file for several planes, unless --calc-single asks for a
// file a plane, named "ship.g4.0.89i", "ship.g4.1.89i", ...
void PlanCalcFiles(PlannedOutput& out, const CliOptions& options, const QString& named) {
    const int planes = IsColour(options.calc.calculator) ? 1 : LevelTableOf(out.mode)->planes;
    const bool group = planes > 1 && !options.calc.single;
    const QString extension = CalcExtension(options.calc.calculator, group);
    if (out.path.isEmpty()) {
        out.path = OutputPath(
            named, options.directory,
            NameWithoutExtension(named) + QLatin1Char('.') + ModeName(out.mode) + extension);
    }
    if (planes > 1 && options.calc.single) {
        const qsizetype dot = out.path.lastIndexOf(QLatin1Char('.'));
        const QString stem =
            dot > out.path.lastIndexOf(QLatin1Char('/')) ? out.path.left(dot) : out.path;
        for (int k = 0; k < planes; ++k) {
            out.planeFiles << stem + QLatin1Char('.') + QString::number(k) + extension;
        }
    }
}

PlannedOutput RenditionOutput(const CliOptions& options, const QString& input, TGrayMode mode) {
    const bool bankAMode = options.bank() && options.modes.size() > 1;
    PlannedOutput out{
        mode, bankAMode ? ModePath(options.output, mode) : options.output, QString(), false, {}};
    const QString named = InputForNames(input);
    if (options.format == OutputFormat::Var) {
        PlanCalcFiles(out, options, named);
    } else if (out.path.isEmpty()) {
        out.path =
            OutputPath(named, options.directory, OutputFileName(named, mode, options.format));
    }
    return WithPreview(out, options);
}

PlannedOutput MaskOutput(const CliOptions& options, const QString& input) {
    PlannedOutput out{gmBW, QString(), QString(), true, {}};
    if (options.output.isEmpty()) {
        const QString named = InputForNames(input);
        out.path = OutputPath(named, options.directory, MaskFileName(named, options.format));
    } else {
        out.path = MaskPath(options.output);
    }
    return WithPreview(out, options);
}

}  // namespace

QString ModePath(const QString& outputPath, TGrayMode mode) {
    const qsizetype start = outputPath.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = outputPath.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QLatin1Char('.') + ModeName(mode);
    return dot < start ? outputPath + suffix : outputPath.left(dot) + suffix + outputPath.mid(dot);
}

bool IsStandardInput(const QString& input) {
    return input == QLatin1String("-");
}

bool IsStandardOutput(const QString& path) {
    return path == QLatin1String("-");
}

QString InputForNames(const QString& input) {
    return IsStandardInput(input) ? QStringLiteral("stdin.bmp") : input;
}

std::vector<PlannedOutput> PlanOutputs(const CliOptions& options, const QString& input) {
    std::vector<PlannedOutput> outputs;
    for (TGrayMode mode : options.modes) {
        outputs.push_back(RenditionOutput(options, input, mode));
    }
    if (options.maskFile()) {
        outputs.push_back(MaskOutput(options, input));
    }
    return outputs;
}

QStringList FilesOf(const PlannedOutput& out) {
    QStringList files = out.planeFiles;
    for (const QString& path : {out.planeFiles.isEmpty() ? out.path : QString(), out.preview}) {
        if (!path.isEmpty() && !IsStandardOutput(path)) {
            files << path;
        }
    }
    return files;
}

std::optional<QString> OutputRefusal(const std::vector<PlannedOutput>& outputs,
                                     const KnownFiles& files) {
    QHash<QByteArray, QString> planned;
    for (const PlannedOutput& out : outputs) {
        for (const QString& path : FilesOf(out)) {
            const QByteArray key = files.keyOf(path);
            if (const auto input = files.inputs.constFind(key); input != files.inputs.cend()) {
                return SameFileText(path, *input);
            }
            if (files.written(key)) {
                return AlreadyWrittenText(path);
            }
            if (const auto other = planned.constFind(key); other != planned.cend()) {
                return SameFileText(*other, path);
            }
            planned.insert(key, path);
        }
    }
    return std::nullopt;
}

QString IdentifierFor(const CliOptions& options, const QString& input, const PlannedOutput& out) {
    if (!options.name.isEmpty() && options.inputs.size() == 1) {
        if (out.mask) {
            return options.name + QStringLiteral("_mask");
        }
        return options.modes.size() == 1 ? options.name
                                         : options.name + QLatin1Char('_') + ModeName(out.mode);
    }
    // In a bank each sprite is named as its own output would be, by default.
    const QString named = options.bank() && out.mask
                              ? MaskFileName(InputForNames(input), options.format)
                          : IsStandardOutput(out.path) || options.bank()
                              ? OutputFileName(InputForNames(input), out.mode, options.format)
                              : out.path;
    return IdentifierOfFile(named, options.format, options.asmStyle);
}

QString TableIdentifierFor(const CliOptions& options, const PlannedOutput& bank) {
    return IdentifierOfFile(bank.path, options.format, options.asmStyle);
}

bool MayStream(const CliOptions& options, const QString& input,
               const std::vector<PlannedOutput>& outputs) {
    if (options.format != OutputFormat::Bin || options.bank() || IsStandardInput(input) ||
        options.sprite.reshapes() || options.binSize.isValid() || !options.arrangement.plain()) {
        return false;
    }
    for (const PlannedOutput& out : outputs) {
        if (IsStandardOutput(out.path) || !out.preview.isEmpty()) {
            return false;
        }
    }
    return true;
}
