#include "output/planepacker.h"

#include <QList>
#include <QRgbaFloat16>
#include <QRgbaFloat32>
#include <algorithm>
#include <cstring>
#include <span>

#include "output/picturebin.h"
#include "platform/pictures/picture.h"

namespace {

constexpr bool AllGray(std::span<const TColor> colors) {
    for (TColor c : colors) {
        if (c > 0xFFFFFF || (c & 0xFF) != ((c >> 8) & 0xFF) || (c & 0xFF) != ((c >> 16) & 0xFF)) {
            return false;
        }
    }
    return true;
}
// InkTable finds a level by its gray value alone.
static_assert(AllGray(levels::kBW) && AllGray(levels::kG4) && AllGray(levels::kG8));

}  // namespace

PlanePacker::InkTable::InkTable(const LevelTable& levels) {
    for (int i = 0; i < levels.levels(); ++i) {
        gray_[levels.colors[i] & 0xFF] = static_cast<Ink>(levels.levels() - 1 - i);
    }
}

PlanePacker::PlanePacker(const QImage& image, const LevelTable& levels, int width, int height)
    : image_(image),
      levels_(levels.levels()),
      inks_(levels),
      width_(width),
      height_(height),
      bytesPerRow_(PictureBinBytesPerRow(width)),
      ink_(std::size_t(bytesPerRow_) * 8, 0) {
    switch (image.format()) {
        case QImage::Format_Indexed8:
            layout_ = Layout::Indexes;
            fillIndexTable();
            break;
        case QImage::Format_Mono:
            layout_ = Layout::Mono;
            fillIndexTable();
            break;
        case QImage::Format_MonoLSB:
            layout_ = Layout::MonoLsb;
            fillIndexTable();
            break;
        case QImage::Format_Grayscale8:
            layout_ = Layout::Gray;
            for (int g = 0; g < 256; ++g) {
                table_[g] = inks_.of(qRgb(g, g, g));
            }
            break;
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            layout_ = Layout::Rgb32;
            break;
        case QImage::Format_RGBX16FPx4:
        case QImage::Format_RGBA16FPx4:
        case QImage::Format_RGBA16FPx4_Premultiplied:
            layout_ = Layout::Float16;
            break;
        case QImage::Format_RGBX32FPx4:
        case QImage::Format_RGBA32FPx4:
        case QImage::Format_RGBA32FPx4_Premultiplied:
            layout_ = Layout::Float32;
            break;
        default:
            layout_ = Layout::Other;
            break;
    }
    moveTo(QPoint(0, 0));
}

void PlanePacker::moveTo(QPoint origin) {
    origin_ = origin;
    readWidth_ = std::clamp(image_.width() - origin.x(), 0, std::max(width_, 0));
    readHeight_ = readWidth_ > 0 ? std::clamp(image_.height() - origin.y(), 0, height_) : 0;
    std::fill(ink_.begin(), ink_.end(), Ink(0));
}

void PlanePacker::packRow(int y, const PlaneRows& planes) {
    if (y >= readHeight_) {
        for (int c = 0; c < planes.count; ++c) {
            std::memset(planes.out[c], 0, bytesPerRow_);
        }
        return;
    }
    const int imageY = origin_.y() + y;
    const std::uint8_t* row = image_.constScanLine(imageY);
    int whole = 0;  // groups of eight that the fast way has packed
    if (layout_ == Layout::LevelIndexes) {
        whole = readWidth_ / 8;
        PackLevelIndexes(row + origin_.x(), whole, levels_, table_.data(), planes);
    }
    readInks(imageY, row, 8 * whole);
    PackInks(ink_.data(), whole, bytesPerRow_, planes);
}

void PlanePacker::fillIndexTable() {
    // An index past the colour table reads as 0, black, as QImage::pixel() has it.
    const QList<QRgb> colors = image_.colorTable();
    for (int i = 0; i < 256; ++i) {
        table_[i] = inks_.of(i < colors.size() ? colors[i] : 0);
    }
    if (layout_ == Layout::Indexes) {
        bool levelOrder = true;
        for (int i = 0; i < levels_; ++i) {
            levelOrder = levelOrder && table_[i] == levels_ - 1 - i;
        }
        if (levelOrder) {
            layout_ = Layout::LevelIndexes;
        }
    }
}

// The ink values of the area's pixels in row y of the rendition (at `row`) from `from` up to
// the read width; those after it stay 0.
void PlanePacker::readInks(int y, const std::uint8_t* row, int from) {
    if (from >= readWidth_) {
        return;
    }
    Ink* ink = ink_.data();
    const int x0 = origin_.x();
    switch (layout_) {
        case Layout::LevelIndexes:
        case Layout::Indexes:
        case Layout::Gray:
            for (int x = from; x < readWidth_; ++x) {
                ink[x] = table_[row[x0 + x]];
            }
            break;
        case Layout::Mono:
            for (int x = from; x < readWidth_; ++x) {
                const int at = x0 + x;
                ink[x] = table_[(row[at >> 3] >> (7 - (at & 7))) & 1];
            }
            break;
        case Layout::MonoLsb:
            for (int x = from; x < readWidth_; ++x) {
                const int at = x0 + x;
                ink[x] = table_[(row[at >> 3] >> (at & 7)) & 1];
            }
            break;
        case Layout::Rgb32:
            readColors(reinterpret_cast<const QRgb*>(row) + x0, from);
            break;
        case Layout::Float16:
            readFloats(reinterpret_cast<const QRgbaFloat16*>(row) + x0, from);
            break;
        case Layout::Float32:
            readFloats(reinterpret_cast<const QRgbaFloat32*>(row) + x0, from);
            break;
        case Layout::Other: {
            // Qt's conversion gives the very colours of QImage::pixel() for these layouts,
            // though not for floating point.
            // Away from the left edge only the area's part of the row is converted, so that
            // tiles cost no more than the picture.
            const QImage part = x0 == 0 ? image_ : image_.copy(x0, y, readWidth_, 1);
            const QImage wide = RowAsArgb32(part, x0 == 0 ? y : 0, readWidth_);
            readColors(reinterpret_cast<const QRgb*>(wide.constScanLine(0)), from);
            break;
        }
    }
}

void PlanePacker::readColors(const QRgb* row, int from) {
    for (int x = from; x < readWidth_; ++x) {
        ink_[x] = inks_.of(row[x]);
    }
}

// The stored value, neither premultiplied nor clamped first, as QImage::pixel() has it.
template <typename Float>
void PlanePacker::readFloats(const Float* row, int from) {
    for (int x = from; x < readWidth_; ++x) {
        ink_[x] = inks_.of(row[x].toArgb32());
    }
}
