// Reads a rendition back as plane bytes, one row of one area at a time: the whole picture for
// a picture BIN file, or one tile after another for a tile sheet.
#pragma once

#include <QImage>
#include <QPoint>
#include <array>
#include <vector>

#include "conversion/graylevels.h"
#include "output/planepacking.h"

// The pixels of an area of a rendition, `width` x `height` of them from its origin, as plane
// bytes: the ink values of what the rendition holds, 0 for positions outside it and for the
// fill bits. The image must outlive the packer.
class PlanePacker {
public:
    // The area starts at (0, 0).
    PlanePacker(const QImage& image, const LevelTable& levels, int width, int height);

    // Moves the area so that its top-left corner is `origin` of the rendition.
    void moveTo(QPoint origin);

    int bytesPerRow() const { return bytesPerRow_; }

    // Row y of the area, of the chosen planes, bytesPerRow() bytes each.
    void packRow(int y, const PlaneRows& planes);

private:
    // The ink value of any colour for one mode: levels - 1 - level index for a level colour,
    // 0 for every other colour. Alpha plays no part, as a picture's pixel has none.
    class InkTable {
    public:
        explicit InkTable(const LevelTable& levels);
        Ink of(QRgb rgb) const {
            const int r = qRed(rgb);
            return qGreen(rgb) == r && qBlue(rgb) == r ? gray_[r] : 0;
        }

    private:
        std::array<Ink, 256> gray_{};
    };

    // How the rows of one rendition are read.
    enum class Layout {
        LevelIndexes,  // 8-bit indexes into a table that begins with the mode's levels in order
        Indexes,       // 8-bit indexes into any other table
        Mono,          // 1-bit indexes, first pixel in the top bit
        MonoLsb,       // 1-bit indexes, first pixel in the low bit
        Gray,          // 8-bit gray values
        Rgb32,         // QRgb as stored
        Float16,       // floating-point channels
        Float32,
        Other,  // anything else, through Qt's conversion a row at a time
    };

    void fillIndexTable();
    void readInks(int y, const std::uint8_t* row, int from);
    void readColors(const QRgb* row, int from);
    template <typename Float>
    void readFloats(const Float* row, int from);

    const QImage& image_;
    int levels_;
    InkTable inks_;
    int width_;
    int height_;
    int bytesPerRow_;
    QPoint origin_;
    int readWidth_ = 0;   // of the rendition, within the area
    int readHeight_ = 0;  // 0 when nothing is read
    Layout layout_ = Layout::Other;
    std::array<Ink, 256> table_{};  // ink by index or gray value
    std::vector<Ink> ink_;          // one row's ink values, 0 from the read width on
};
