// The outputs of one input, planned before anything is written: their paths, the refusals of
// outputs that would overwrite an input or each other, and the identifiers of source output.
// Pure functions of the options and names; what a file is (its identity through links) comes
// in as a function.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "cli/options.h"

struct PlannedOutput {
    TGrayMode mode;   // gmBW for the mask
    QString path;     // "-" for standard output
    QString preview;  // empty for none
    bool mask = false;
    QStringList planeFiles{};  // --calc-single: a file for each plane, in place of `path`
};

// The output of one mode among several, by the mask's rule: "out/sprites.h" in g4 gives
// "out/sprites.g4.h". A bank (options.bank()) of several modes is a file a mode so named.
QString ModePath(const QString& outputPath, TGrayMode mode);

// "-" as FILE: standard input, a picture file of any format.
bool IsStandardInput(const QString& input);

// "-" as an output: standard output.
bool IsStandardOutput(const QString& path);

// The outputs of standard input are named as if it were the file "stdin.bmp".
QString InputForNames(const QString& input);

// A rendition for each mode asked for, in that order, then the mask when asked for; each
// named after the input or by --output, in --directory or beside the input, with its preview.
// In a bank, the bank's files, the same for every input.
std::vector<PlannedOutput> PlanOutputs(const CliOptions& options, const QString& input);

// The files that an output writes: its own and its preview, not standard output.
QStringList FilesOf(const PlannedOutput& out);

// What the refusals know of files: `keyOf` gives one key for each file however its path is
// spelled, `inputs` are the plain files among the inputs by key, and `written` tells a file
// that an earlier input wrote.
struct KnownFiles {
    std::function<QByteArray(const QString&)> keyOf;
    const QHash<QByteArray, QString>& inputs;
    std::function<bool(const QByteArray&)> written;
};

// Why the outputs may not be written, if they may not: one of them is an input, was written by
// an earlier input, or is another output of this input (a preview included). The first
// refusal in the order of the outputs; nothing when all may be written.
std::optional<QString> OutputRefusal(const std::vector<PlannedOutput>& outputs,
                                     const KnownFiles& files);

// --name for the only input, with the mode appended when it has several outputs; otherwise
// the output's file name made an identifier (in a bank, the name the input's own output would
// have: "ship_g4", "ship_mask"), with "pic_" before a reserved word ("-o ld.asm").
QString IdentifierFor(const CliOptions& options, const QString& input, const PlannedOutput& out);

// A bank's table: its file's name made an identifier, as IdentifierFor makes one of an output's
// ("sprites.g4.h" gives "sprites_g4").
QString TableIdentifierFor(const CliOptions& options, const PlannedOutput& bank);

// Whether the outputs may be made row by row as a plain BMP input is read: picture BIN files
// only, of a named input, without sprite work (a tone aside), previews or standard output. Whether
// the input is such a BMP file is for the reader to say.
bool MayStream(const CliOptions& options, const QString& input,
               const std::vector<PlannedOutput>& outputs);
