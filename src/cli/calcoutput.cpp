#include "cli/calcoutput.h"

#include <QFile>
#include <QFileInfo>

#include "output/calcvarsreader.h"
#include "output/outputnames.h"
#include "output/picturebin.h"
#include "platform/errors/exceptions.h"
#include "platform/pictures/pictureloader.h"

namespace {

constexpr int kNameLength = 8;
// Larger than any calculator's memory: a larger file is no variable file.
constexpr qint64 kLargestCalcFile = 8 << 20;

int PlanesOf(TGrayMode mode) {
    return LevelTableOf(mode)->planes;
}

// What made the file and from what, as the comment field says it.
QByteArray Comment(const QString& input) {
    return "penumbrix-convert: " + QFileInfo(InputForNames(input)).fileName().toLatin1();
}

// The gray of each ink of a mode: ink 0 is the last level, white.
std::vector<int> InkGrays(TGrayMode mode) {
    const LevelTable& levels = *LevelTableOf(mode);
    std::vector<int> grays;
    for (int ink = 0; ink < levels.levels(); ++ink) {
        grays.push_back(int(levels.colors[levels.levels() - 1 - ink] & 0xFF));
    }
    return grays;
}

void RequireSize(Calculator calculator, int width, int height) {
    const CalcPictureSize size = RequiredSize(calculator);
    if (size.width > 0 && (width != size.width || height != size.height)) {
        throw Exception(QStringLiteral("The calculator's picture is %1 x %2 pixels; this one is "
                                       "%3 x %4: make it %1 x %2 first.")
                            .arg(size.width)
                            .arg(size.height)
                            .arg(width)
                            .arg(height));
    }
}

}  // namespace

QByteArray CalcVariableName(const CliOptions& options, const QString& input, TGrayMode mode) {
    if (!options.name.isEmpty() && options.inputs.size() == 1) {
        return options.name.toLatin1();
    }
    QByteArray name;
    for (QChar c : NameWithoutExtension(InputForNames(input)).toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')) {
            name += char(c.unicode());
        }
    }
    if (name.isEmpty() || name[0] < 'a' || name[0] > 'z') {
        name.prepend('p');
    }
    return name.left(kNameLength - PlaneSuffix(0, PlanesOf(mode)).size());
}

std::vector<CalcFile> CalcFiles(const CliOptions& options, const QString& input,
                                const PlannedOutput& out, const QByteArray& bin, int width,
                                int height) {
    const CalcOptions& calc = options.calc;
    RequireSize(calc.calculator, width, height);
    const std::vector<CalcVariable> variables =
        IsColour(calc.calculator)
            ? std::vector<CalcVariable>{ColourPicture(
                  calc.calculator,
                  GraysOfBin(bin, PlanesOf(out.mode), width, height, InkGrays(out.mode)),
                  calc.firstPic)}
            : PlaneVariables(calc.calculator,
                             {CalcVariableName(options, input, out.mode), calc.firstPic}, bin,
                             PlanesOf(out.mode), width, height);
    const CalcFileHeader header{calc.calculator, calc.folder.toLatin1(), Comment(input),
                                calc.archive};
    if (out.planeFiles.isEmpty()) {
        return {{out.path, CalcVariableFile(header, variables, variables.size() > 1)}};
    }
    std::vector<CalcFile> files;
    for (std::size_t k = 0; k < variables.size(); ++k) {
        files.push_back({out.planeFiles[int(k)], CalcVariableFile(header, {variables[k]}, false)});
    }
    return files;
}

std::optional<Picture> LoadCalcVariableFile(const QString& path) {
    // Only a plain file is looked into, so that no stream is read away from the loaders; what
    // cannot be opened is theirs to report.
    std::unique_ptr<QFile> file;
    try {
        file = OpenPictureFile(path, OtherFiles::Refuse).file;
    } catch (const EFOpenError&) {
        return std::nullopt;
    }
    if (!StartsAsCalcVariableFile(file->peek(8))) {
        return std::nullopt;
    }
    if (file->size() > kLargestCalcFile) {
        throw Exception(QStringLiteral("The calculator file is too large."));
    }
    return DecodeCalcVariableFile(file->readAll());
}

Picture LoadPictureBin(const QString& path, const CliOptions& options) {
    const qint64 size =
        PictureBinSize(options.modes.front(), options.binSize.width(), options.binSize.height());
    // One byte more than the file should have tells a longer file from a right one.
    const QByteArray bytes = OpenPictureFile(path, OtherFiles::Refuse).file->read(size + 1);
    return DecodePictureBin(bytes, PlanesOf(options.modes.front()), options.binSize.width(),
                            options.binSize.height());
}
