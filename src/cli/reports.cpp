/*
 * Works out what --info prints for one input from its size and the options, without touching any
 * pixels. InfoFiguresOf fills in the figures and InfoText turns them into lines. An exception from
 * SpriteSize or TileCount is not caught here and reaches the caller.
 */
#include "cli/reports.h"

#include <algorithm>

#include "output/picturebin.h"
#include "output/tilesheet.h"

InfoFigures InfoFiguresOf(const QString& input, QSize loaded, const CliOptions& options) {
    const SpriteWork& work = options.sprite;
    InfoFigures info;
    info.input = input;
    info.loaded = loaded;
    info.size = SpriteSize(loaded, work);
    const int w = info.size.width();
    const int h = info.size.height();
    if (work.sheet(w, h)) {
        info.tiles = TileCount(w, h, work.tiles);
        info.tile = work.tiles;
    }
    std::vector<std::pair<QString, TGrayMode>> files;
    for (TGrayMode mode : options.modes) {
        files.emplace_back(ModeName(mode), mode);
    }
    // The mask comes after the modes and is figured as a gmBW picture, whatever modes were asked
    // for.
    if (work.mask) {
        files.emplace_back(QStringLiteral("mask"), gmBW);
    }
    for (const auto& [name, mode] : files) {
        const PictureFigures figures = FiguresOf(mode, w, h, work);
        // The figures' width and height are one tile's for a sheet, hence the factor; the max
        // keeps it at 1 when there are no tiles. A 16 x 8 picture with 2 bytes a row and 2 planes
        // takes 2 * 8 * 2 = 32 bytes, a sheet of three such tiles 96.
        info.files.push_back(
            {name, figures.planes, figures.bytesPerRow,
             PictureBinSize(mode, figures.width, figures.height) * std::max(figures.tiles, 1)});
    }
    return info;
}

QString InfoText(const InfoFigures& figures) {
    QString text = QStringLiteral("%1: width %2, height %3")
                       .arg(figures.input)
                       .arg(figures.size.width())
                       .arg(figures.size.height());
    if (figures.size != figures.loaded) {
        text += QStringLiteral(" (fitted from %1 x %2)")
                    .arg(figures.loaded.width())
                    .arg(figures.loaded.height());
    }
    text += QLatin1Char('\n');
    if (figures.tiles > 0) {
        text += QStringLiteral("  tiles: %1 of %2 x %3\n")
                    .arg(figures.tiles)
                    .arg(figures.tile.width())
                    .arg(figures.tile.height());
    }
    for (const InfoFigures::File& file : figures.files) {
        text += QStringLiteral("  %1: planes %2, bytes per row %3, file size %4\n")
                    .arg(file.name)
                    .arg(file.planes)
                    .arg(file.bytesPerRow)
                    .arg(file.size);
    }
    return text;
}
