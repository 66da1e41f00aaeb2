// The command line of penumbrix-convert: what it asks for, parsed and checked, with no
// side effects, so that every rule about which options go together is testable.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

#include "conversion/graylevels.h"
#include "output/calcvars.h"
#include "output/dataformats.h"
#include "output/outputnames.h"
#include "output/spritework.h"

// What --format var writes: the calculator and its files' options.
struct CalcOptions {
    Calculator calculator = Calculator::Ti89;
    bool single = false;  // one file a plane, not a group
    QString folder = QStringLiteral("main");
    int firstPic = 1;  // TI-83 Plus: Pic1 .. Pic9, Pic0
    bool archive = false;
};

struct CliOptions {
    std::vector<TGrayMode> modes;  // in the order bw, g4, g8
    QString output;                // empty: named after each input; "-": standard output
    QString directory;             // empty: beside each input
    OutputFormat format = OutputFormat::Bin;
    bool preview = false;
    bool info = false;
    bool quiet = false;
    bool verbose = false;  // name each file written
    AsmStyle asmStyle = AsmStyle::Tasm;
    bool rows = false;  // one pixel row per source line
    QString name;       // the label or array name; empty: from the output's name
    CalcOptions calc;   // with --format var
    QSize binSize;      // valid: the inputs are picture BIN files of this size
    SpriteWork sprite;  // fitting, masks, dithering, inversion and tiles
    int jobs = 0;       // at most this many inputs converted at once; 0: one per core
    QStringList inputs;

    Arrangement arrangement;   // --word and --layout: how rows are given to routines
    bool stdintTypes = false;  // --stdint
    bool index = false;        // --index: a BIN bank opens with its index

    SourceLayout sourceLayout() const { return {asmStyle, rows, arrangement, stdintTypes}; }
    bool toStandardOutput() const { return output == QLatin1String("-"); }
    // Whether the inputs go into one bank of sprites (a file a mode, spritebank.h): several
    // FILEs with --output, which then names the bank.
    bool bank() const { return !output.isEmpty() && inputs.size() > 1; }
    // Whether the mask is written as a file of its own: not when it is in every rendition.
    bool maskFile() const { return sprite.mask && arrangement.order != RowOrder::Masked; }
};

struct ParsedCommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::UsageError;
    CliOptions options;  // for Run
    QString text;        // the help text for Help, the one-line complaint for UsageError
};

// `arguments` as QCoreApplication::arguments() gives them, the program's name first.
ParsedCommandLine ParseCommandLine(const QStringList& arguments);
