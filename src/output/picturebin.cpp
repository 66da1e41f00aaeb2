#include "output/picturebin.h"

#include <QList>
#include <QRgbaFloat16>
#include <QRgbaFloat32>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "output/planepacking.h"
#include "platform/exceptions.h"
#include "platform/fileservices.h"

namespace {

// Bytes of plane data a save packs before handing them to the file in one write.
constexpr int kBandBytes = 64 * 1024;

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

// The ink value of any colour for one mode: levels - 1 - level index for a level colour,
// 0 for every other colour. Alpha plays no part, as a picture's pixel has none.
class InkTable {
public:
    explicit InkTable(const LevelTable& levels) {
        for (int i = 0; i < levels.levels(); ++i) {
            gray_[levels.colors[i] & 0xFF] = static_cast<Ink>(levels.levels() - 1 - i);
        }
    }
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

// The pixels of a rendition, a picture's width x height of them, as plane bytes: the ink
// values of what the rendition holds, 0 for positions outside it and for the fill bits.
class PlanePacker {
public:
    PlanePacker(const QImage& image, const LevelTable& levels, int width, int height)
        : image_(image),
          levels_(levels.levels()),
          inks_(levels),
          bytesPerRow_(PictureBinBytesPerRow(width)),
          readWidth_(std::min(width, image.width())),
          readHeight_(readWidth_ > 0 ? std::min(height, image.height()) : 0),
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
    }

    int bytesPerRow() const { return bytesPerRow_; }

    // Row y of the chosen planes, bytesPerRow() bytes each.
    void packRow(int y, const PlaneRows& planes) {
        if (y >= readHeight_) {
            for (int c = 0; c < planes.count; ++c) {
                std::memset(planes.out[c], 0, bytesPerRow_);
            }
            return;
        }
        const std::uint8_t* row = image_.constScanLine(y);
        int whole = 0;  // groups of eight that the fast way has packed
        if (layout_ == Layout::LevelIndexes) {
            whole = readWidth_ / 8;
            PackLevelIndexes(row, whole, levels_, table_.data(), planes);
        }
        readInks(y, row, 8 * whole);
        PackInks(ink_.data(), whole, bytesPerRow_, planes);
    }

private:
    void fillIndexTable() {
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

    // The ink values of the pixels of row y (at `row`) from `from` up to the width; those after
    // it stay 0.
    void readInks(int y, const std::uint8_t* row, int from) {
        if (from >= readWidth_) {
            return;
        }
        Ink* ink = ink_.data();
        switch (layout_) {
            case Layout::LevelIndexes:
            case Layout::Indexes:
            case Layout::Gray:
                for (int x = from; x < readWidth_; ++x) {
                    ink[x] = table_[row[x]];
                }
                break;
            case Layout::Mono:
                for (int x = from; x < readWidth_; ++x) {
                    ink[x] = table_[(row[x >> 3] >> (7 - (x & 7))) & 1];
                }
                break;
            case Layout::MonoLsb:
                for (int x = from; x < readWidth_; ++x) {
                    ink[x] = table_[(row[x >> 3] >> (x & 7)) & 1];
                }
                break;
            case Layout::Rgb32:
                readColors(reinterpret_cast<const QRgb*>(row), from);
                break;
            case Layout::Float16:
                readFloats(reinterpret_cast<const QRgbaFloat16*>(row), from);
                break;
            case Layout::Float32:
                readFloats(reinterpret_cast<const QRgbaFloat32*>(row), from);
                break;
            case Layout::Other: {
                // Qt's conversion gives the very colours of QImage::pixel() for these layouts,
                // though not for floating point.
                const QImage wide = RowAsArgb32(image_, y, readWidth_);
                readColors(reinterpret_cast<const QRgb*>(wide.constScanLine(0)), from);
                break;
            }
        }
    }

    void readColors(const QRgb* row, int from) {
        for (int x = from; x < readWidth_; ++x) {
            ink_[x] = inks_.of(row[x]);
        }
    }

    // The stored value, neither premultiplied nor clamped first, as QImage::pixel() has it.
    template <typename Float>
    void readFloats(const Float* row, int from) {
        for (int x = from; x < readWidth_; ++x) {
            ink_[x] = inks_.of(row[x].toArgb32());
        }
    }

    const QImage& image_;
    int levels_;
    InkTable inks_;
    int bytesPerRow_;
    int readWidth_;   // of the rendition, within the picture
    int readHeight_;  // 0 when nothing is read
    Layout layout_ = Layout::Other;
    std::array<Ink, 256> table_{};  // ink by index or gray value
    std::vector<Ink> ink_;          // one row's ink values, 0 from the read width on
};

// The rendition's pixels; a graphic without pixels raises here, as reading its first pixel
// would.
const QImage& PixelsOf(const Picture& rendition) {
    static const QImage none;
    return rendition.isNull() ? none : rendition.pixels();
}

}  // namespace

int PictureBinBytesPerRow(int width) {
    return width > 0 ? (width + 7) / 8 : 0;
}

qint64 PictureBinSize(TGrayMode mode, int width, int height) {
    const LevelTable* levels = LevelTableOf(mode);
    if (levels == nullptr || width <= 0 || height <= 0) {
        return 0;
    }
    return qint64(levels->planes) * height * PictureBinBytesPerRow(width);
}

QByteArray PackPictureBin(const Picture& rendition, TGrayMode mode, int width, int height) {
    const qint64 size = PictureBinSize(mode, width, height);
    if (size == 0) {
        return {};
    }
    const LevelTable& levels = *LevelTableOf(mode);
    PlanePacker packer(PixelsOf(rendition), levels, width, height);
    QByteArray bytes;
    try {
        bytes = QByteArray(size, Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    }
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    const qint64 planeBytes = qint64(height) * packer.bytesPerRow();
    std::array<std::uint8_t*, 3> out{};
    for (int y = 0; y < height; ++y) {
        for (int k = 0; k < levels.planes; ++k) {
            out[k] = data + k * planeBytes + qint64(y) * packer.bytesPerRow();
        }
        packer.packRow(y, {0, levels.planes, out.data()});
    }
    return bytes;
}

void WritePictureBin(const QString& fileName, const Picture& rendition, TGrayMode mode, int width,
                     int height, const StatusText& status) {
    OutputFile file(fileName);
    if (status) {
        status(QStringLiteral("Saving To File..."));
    }
    if (PictureBinSize(mode, width, height) > 0) {
        // Plane by plane, a band of rows at a time: a picture of any size needs only a small
        // buffer, and the file gets large blocks.
        const LevelTable& levels = *LevelTableOf(mode);
        PlanePacker packer(PixelsOf(rendition), levels, width, height);
        const int bytesPerRow = packer.bytesPerRow();
        const int bandRows = std::clamp(kBandBytes / bytesPerRow, 1, height);
        const auto band =
            std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(bandRows) * bytesPerRow);
        for (int k = 0; k < levels.planes; ++k) {
            for (int y0 = 0; y0 < height; y0 += bandRows) {
                const int rows = std::min(bandRows, height - y0);
                for (int i = 0; i < rows; ++i) {
                    std::uint8_t* out = band.get() + std::size_t(i) * bytesPerRow;
                    packer.packRow(y0 + i, {k, 1, &out});
                }
                file.write(reinterpret_cast<const char*>(band.get()),
                           qsizetype(rows) * bytesPerRow);
            }
        }
    }
    file.close();
    if (status) {
        status(QStringLiteral("Saving To File...Done"));
    }
}
