// The converter's calculator variable outputs (--format var): which files one rendition
// becomes, their variables' names and the bytes of each. Pure functions of the options.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "cli/outputplan.h"

// The 68k variables' name, before the plane suffix: --name, or the input's file name in
// lower case, without characters a name cannot hold, a letter first, cut to fit.
QByteArray CalcVariableName(const CliOptions& options, const QString& input, TGrayMode mode);

struct CalcFile {
    QString path;
    QByteArray bytes;
};

// The files of a rendition (one at `out.path`, or those of `out.planeFiles`), its picture BIN bytes
// `bin` of `width` x `height`. Raises Exception when the calculator's picture has another size.
std::vector<CalcFile> CalcFiles(const CliOptions& options, const QString& input,
                                const PlannedOutput& out, const QByteArray& bin, int width,
                                int height);

// The picture of a plain file that begins as a calculator variable file
// (calcvarsreader.h); nothing for any other file, which the picture loaders then take.
std::optional<Picture> LoadCalcVariableFile(const QString& path);

// The picture BIN file `path` of --bin-size in the one mode asked for (DecodePictureBin).
Picture LoadPictureBin(const QString& path, const CliOptions& options);
