// What the converter reports of an input, made from figures alone: the --info text. The
// summary line of a run is in messages.h.
#pragma once

#include <QSize>
#include <QString>
#include <vector>

#include "cli/options.h"
#include "output/spritework.h"

// What --info says of one input.
struct InfoFigures {
    struct File {
        QString name;  // "bw", "g4", "g8" or "mask"
        int planes = 0;
        int bytesPerRow = 0;
        qint64 size = 0;  // the whole file: every tile of a sheet
    };
    QString input;     // as given on the command line
    QSize loaded;      // the picture's own size
    QSize size;        // after fitting
    qint64 tiles = 0;  // 0: not a sheet
    QSize tile;
    std::vector<File> files;  // in the order of the outputs
};

// The figures of a picture of `loaded` size, as the options would convert it.
InfoFigures InfoFiguresOf(const QString& input, QSize loaded, const CliOptions& options);

// "art/ship.bmp: width 16, height 8 (fitted from 32 x 16)\n", then "  tiles: ..." for a sheet
// and "  g4: planes 2, bytes per row 2, file size 32\n" for each file.
QString InfoText(const InfoFigures& figures);
