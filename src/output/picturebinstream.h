// A picture BIN file written while its rendition is still being made, row by row from the
// top: plane k of row y has its fixed place in the file, so each band of rows goes to its
// planes' places with positioned writes and no buffer grows with the picture's height.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "conversion/graylevels.h"
#include "platform/files/fileservices.h"
#include "platform/limits/memorylimit.h"

class PictureBinStream {
public:
    // Creates the file under `fileName` as WritePictureBin does, for a `width` x `height`
    // rendition of `mode` (both at least 1). Raises EInOutError when it cannot be created.
    PictureBinStream(const QString& fileName, TGrayMode mode, int width, int height,
                     qint64 keepLimit = PictureMemoryLimit(), const FilePlacing& placing = {});
    ~PictureBinStream();
    PictureBinStream(const PictureBinStream&) = delete;
    PictureBinStream& operator=(const PictureBinStream&) = delete;

    // The next row: `width` level indexes of the mode (0 black), as a rendition holds them.
    void putRow(const std::uint8_t* levelIndexes);
    // The next row as the bits of RenditionRowConverter::packPlaneBits: plane c of the mode's
    // P planes is bits[3 - P + c], each a row's bytes.
    void putPlaneBits(const std::array<const std::uint8_t*, 3>& bits);
    // Writes what is left of a file written at places and starts its way to disk, for
    // streams closed together; close() still does all that it did.
    void finish();
    // Writes what is left and puts the file in place once every row was put; raises
    // EInOutError on failure. A stream destroyed without it leaves the target as it was.
    void close();

private:
    void flush();
    std::uint8_t* planeRow(int k);
    void rowDone();

    OutputFile file_;
    const LevelTable& levels_;
    int width_;
    int height_;
    int bytesPerRow_;
    int bandRows_;
    int y0_ = 0;                      // the band's first row
    int rows_ = 0;                    // rows in the band (in the whole file, for whole_)
    std::vector<std::uint8_t> band_;  // each plane's rows of the band, plane after plane
    QByteArray whole_;  // the whole file, for a target that cannot be written at places
};
