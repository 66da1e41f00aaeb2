#include "cli/picturebytes.h"

#include <QFile>
#include <QImage>
#include <algorithm>
#include <limits>
#include <memory>

#include "cli/reports.h"
#include "conversion/graylevels.h"
#include "output/spritework.h"
#include "output/tilesheet.h"
#include "platform/errors/exceptions.h"
#include "platform/limits/memorylimit.h"
#include "platform/pictures/anypicture.h"
#include "platform/pictures/bmpheader.h"
#include "platform/pictures/imagedecoder.h"
#include "platform/pictures/imageprocess.h"
#include "platform/pictures/pictureloader.h"

DeclaredPicture DeclaredPictureOf(const QString& path, qint64 limit) {
    // Only a plain file is looked into: opening a device or a pipe may act on it, and a
    // stream read here would be lost to the load.
    std::unique_ptr<QFile> opened;
    try {
        opened = OpenPictureFile(path, OtherFiles::Refuse).file;
    } catch (const EFOpenError&) {
        return {limit, {}};
    }
    QFile& file = *opened;
    if (file.size() == 0) {
        return {0, QSize(0, 0)};  // a picture without pixels
    }
    const auto declared = [&](QSize size, qint64 bytesPerPixel, qint64 decoding) {
        const qint64 room = limit - std::min(decoding, limit);
        if (decoding > limit || !PixelsFit(size.width(), size.height(), bytesPerPixel, room)) {
            return DeclaredPicture{limit, size};
        }
        return DeclaredPicture{qint64(size.width()) * size.height() * bytesPerPixel, size,
                               decoding};
    };
    // A BMP file as our own loader reads it; what its header check refuses fails before any
    // pixels are held.
    if (StartsAsBitmap(file)) {
        try {
            const BmpHeader header = ReadBmpHeader(file);
            return declared(QSize(header.width, header.height), 4, 0);
        } catch (const Exception&) {
            return {0, {}};
        }
    }
    // Qt's readers look at the header in the confined helper, as they decode.
    const ImageDeclaration image = ImageDecoders().declare(file, limit);
    if (!image.size.isValid()) {
        return {limit, {}};
    }
    // The helper holds its decoder's buffers, then its copy of the picture while this process
    // receives its own.
    const qint64 bytesPerPixel = DeclaredBytesPerPixel(image);
    const QSize size = image.size;
    const qint64 copy = PixelsFit(size.width(), size.height(), bytesPerPixel, limit)
                            ? qint64(size.width()) * size.height() * bytesPerPixel
                            : limit + 1;
    return declared(size, bytesPerPixel, std::max(image.decoderBytes, copy));
}

qint64 WorkBytes(QSize size, const CliOptions& options) {
    const SpriteWork& work = options.sprite;
    QSize made;
    qint64 tiles = 1;
    try {
        made = SpriteSize(size, work);
        if (work.sheet(made.width(), made.height())) {
            tiles = TileCount(made.width(), made.height(), work.tiles);
        }
    } catch (const Exception&) {
        return 0;  // refused before any work
    }
    // In eighths of a byte a pixel of the made picture, so that packed planes count exactly.
    const qint64 mask = work.mask ? 8 + 1 : 0;  // the mask and its plane
    qint64 made8 = mask;
    made8 += made != size || work.crop.isValid() ? 32 : 0;  // the framed copy, 32 bits a pixel
    made8 += work.background ? 32 : 0;                      // the copy over the background
    qint64 written8 = mask;
    qint64 largestFile = 0;  // bytes
    const bool source = options.format == OutputFormat::C || options.format == OutputFormat::Asm;
    // A BIN file's packed planes; a calculator file's counted generously, seven eighths of a
    // byte a pixel a plane.
    const qint64 binFactor = options.format == OutputFormat::Bin ? 1 : 7;
    const qint64 madePixels = qint64(std::max(made.width(), 0)) * std::max(made.height(), 0);
    const qint64 pixels = qint64(std::max(size.width(), 0)) * std::max(size.height(), 0);
    if (std::max(madePixels, pixels) > (qint64(1) << 40) ||
        tiles > std::numeric_limits<int>::max()) {
        return std::numeric_limits<qint64>::max() / 4;  // no bound takes it
    }
    for (const TGrayMode mode : options.modes) {
        made8 += 8;  // the rendition, a byte a pixel
        written8 += 8;
        const int planes = LevelTableOf(mode)->planes;
        qint64 file = source ? SourceTextBound(FiguresOf(mode, made.width(), made.height(), work),
                                               options.sourceLayout())
                             : madePixels * planes * binFactor / 8;
        file += options.preview ? madePixels * 4 : 0;
        largestFile = std::max(largestFile, file);
    }
    // The renditions are made beside the picture; the files are written after it is dropped,
    // one at a time. The picture is counted at 32 bits a pixel.
    return std::max(madePixels * made8 / 8, madePixels * written8 / 8 + largestFile - pixels * 4);
}
