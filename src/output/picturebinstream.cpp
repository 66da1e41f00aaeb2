/*
 * Writes a picture's bit planes to a file while its rows arrive from the top. Each row is packed
 * into a band buffer that flush() writes to every plane's place, or into a buffer of the whole
 * file where the target takes no positioned writes. The choice is made in the constructor, and
 * whole_ being null tells the two apart afterwards. Callers put exactly `height` rows, may call
 * finish(), and then call close().
 */
#include "output/picturebinstream.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "output/picturebin.h"
#include "output/planepacking.h"

namespace {

// Plane bytes gathered for each positioned write: few calls, and a buffer that stays small.
constexpr int kBandBytes = 256 * 1024;

// Ink by level index: the index with its level bits flipped; a rendition holds no other.
std::array<Ink, 256> InksOfLevelIndexes(int levels) {
    // Entries past the mode's levels stay 0. With 4 levels, index 0 (black) gets ink 3 and index 3
    // gets ink 0.
    std::array<Ink, 256> inks{};
    for (int i = 0; i < levels; ++i) {
        inks[i] = static_cast<Ink>(levels - 1 - i);
    }
    return inks;
}

}  // namespace

// Both sizes must be at least 1, as bytesPerRow_ is a divisor and the clamp needs height >= 1. The
// band limit holds per plane: 320 pixels take 40 bytes a row, so a band has 262144 / 40 = 6553
// rows, or the height if that is less. A row longer than the limit still gets a band of one row.
PictureBinStream::PictureBinStream(const QString& fileName, TGrayMode mode, int width, int height,
                                   qint64 keepLimit, const FilePlacing& placing)
    : file_(fileName, keepLimit, placing),
      levels_(*LevelTableOf(mode)),
      width_(width),
      height_(height),
      bytesPerRow_(PictureBinBytesPerRow(width)),
      bandRows_(std::clamp(kBandBytes / bytesPerRow_, 1, height)) {
    if (file_.writesAt()) {
        band_.resize(std::size_t(levels_.planes) * bandRows_ * bytesPerRow_);
    } else {
        // A device or pipe takes bytes only in order: the planes must wait for the last row.
        whole_ = QByteArray(PictureBinSize(mode, width, height), Qt::Uninitialized);
    }
}

PictureBinStream::~PictureBinStream() = default;

void PictureBinStream::putRow(const std::uint8_t* levelIndexes) {
    // Indexed by the number of planes, 1 to 3; the empty first entry only fills place 0.
    static const std::array<std::array<Ink, 256>, 4> kInks{
        std::array<Ink, 256>{}, InksOfLevelIndexes(2), InksOfLevelIndexes(4),
        InksOfLevelIndexes(8)};
    const Ink* inks = kInks[levels_.planes].data();
    std::array<std::uint8_t*, 3> out{};
    for (int k = 0; k < levels_.planes; ++k) {
        out[k] = planeRow(k);
    }
    const int whole = width_ / 8;
    PackLevelIndexes(levelIndexes, whole, levels_.levels(), inks, {0, levels_.planes, out.data()});
    if (whole < bytesPerRow_) {
        // The last pixels, with white (ink 0) in the fill bits.
        std::array<std::uint8_t, 8> tail;
        tail.fill(static_cast<std::uint8_t>(levels_.levels() - 1));
        // The copy keeps the packer from reading past the caller's row. At width 20, `whole` is 2
        // and 4 pixels are copied from offset 16.
        std::memcpy(tail.data(), levelIndexes + 8 * whole, width_ - 8 * whole);
        for (int k = 0; k < levels_.planes; ++k) {
            out[k] += whole;
        }
        PackLevelIndexes(tail.data(), 1, levels_.levels(), inks, {0, levels_.planes, out.data()});
    }
    rowDone();
}

void PictureBinStream::putPlaneBits(const std::array<const std::uint8_t*, 3>& bits) {
    for (int k = 0; k < levels_.planes; ++k) {
        // The planes sit at the end of `bits`: one plane is taken from bits[2], two from bits[1]
        // and bits[2].
        std::memcpy(planeRow(k), bits[3 - levels_.planes + k], bytesPerRow_);
    }
    rowDone();
}

// Where plane k of the next row goes.
std::uint8_t* PictureBinStream::planeRow(int k) {
    // Planes lie bandRows_ rows apart in the band, even when the last band is only partly filled,
    // and height_ rows apart in the whole file.
    return whole_.isNull() ? band_.data() + (std::size_t(k) * bandRows_ + rows_) * bytesPerRow_
                           : reinterpret_cast<std::uint8_t*>(whole_.data()) +
                                 (qint64(k) * height_ + rows_) * bytesPerRow_;
}

void PictureBinStream::rowDone() {
    // For whole_ the count must run on past bandRows_, because planeRow uses it as the row in the
    // picture.
    if (++rows_ == bandRows_ && whole_.isNull()) {
        flush();
    }
}

void PictureBinStream::flush() {
    const qint64 planeBytes = qint64(height_) * bytesPerRow_;
    for (int k = 0; k < levels_.planes && rows_ > 0; ++k) {
        // At 320 x 10000, the second band of plane 1 goes to 400000 + 6553 * 40 = 662120, with the
        // 3447 rows left.
        file_.writeAt(
            k * planeBytes + qint64(y0_) * bytesPerRow_,
            reinterpret_cast<const char*>(band_.data()) + std::size_t(k) * bandRows_ * bytesPerRow_,
            qsizetype(rows_) * bytesPerRow_);
    }
    y0_ += rows_;
    // With the count at 0 another flush writes nothing, so close() may follow finish().
    rows_ = 0;
}

void PictureBinStream::finish() {
    if (whole_.isNull()) {
        flush();
        file_.startWriteback();
    }
}

void PictureBinStream::close() {
    if (whole_.isNull()) {
        flush();
    } else {
        // whole_ was allocated uninitialized, so every row must have been put before this write.
        file_.write(whole_.constData(), whole_.size());
    }
    file_.close();
}
