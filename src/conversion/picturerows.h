// A whole picture's rows through a RenditionRowConverter, apart from the rows alone
// (renditionrows.h), which the converter streams without Qt Gui.
#pragma once

#include <QImage>
#include <array>
#include <cstdint>

#include "conversion/renditionrows.h"

// The rows of one whole picture through a converter: rows of layouts that the converter does
// not read go through Qt's conversion to 32 bits, a row at a time.
class PictureRows {
public:
    explicit PictureRows(const QImage& picture, const Tone& tone = {});

    // RenditionRowConverter::convert and ::brightness of row y.
    void convert(int y, const std::array<std::uint8_t*, 3>& out) const;
    void brightness(int y, std::uint8_t* out) const;

private:
    const uchar* row(int y, QImage& holder) const;

    const QImage& picture_;
    bool direct_;
    RenditionRowConverter converter_;
};
