#include "cli/calcoutput.h"

#include <QFile>
#include <QFileInfo>

#include "output/calcvarsreader.h"
#include "output/outputnames.h"
#include "output/picturebin.h"
#include "platform/errors/exceptions.h"
#include "platform/pictures/pictureloader.h"

namespace {

// Larger than any calculator's memory: a larger file is no variable file.
constexpr qint64 kLargestCalcFile = 8 << 20;

// What made the file and from what, as the comment field says it.
QByteArray Comment(const QString& input) {
    return "penumbrix-convert: " + QFileInfo(InputForNames(input)).fileName().toLatin1();
}

int PlanesOf(TGrayMode mode) {
    return LevelTableOf(mode)->planes;
}

}  // namespace

QByteArray CalcVariableName(const CliOptions& options, const QString& input, TGrayMode mode) {
    if (!options.name.isEmpty() && options.inputs.size() == 1) {
        return options.name.toLatin1();
    }
    return CalcNameOf(InputForNames(input), PlanesOf(mode));
}

std::vector<CalcFile> CalcFiles(const CliOptions& options, const QString& input,
                                const PlannedOutput& out, const QByteArray& bin, int width,
                                int height) {
    const CalcOptions& calc = options.calc;
    const CalcTarget target{{calc.calculator, calc.folder.toLatin1(), Comment(input), calc.archive},
                            {CalcVariableName(options, input, out.mode), calc.firstPic}};
    const std::vector<QByteArray> bytes =
        RenditionCalcFiles(target, out.mode, bin, width, height, !out.planeFiles.isEmpty());
    std::vector<CalcFile> files;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        files.push_back({out.planeFiles.isEmpty() ? out.path : out.planeFiles[int(k)], bytes[k]});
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
