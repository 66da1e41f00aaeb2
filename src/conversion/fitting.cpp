#include "conversion/fitting.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/errors/exceptions.h"
#include "platform/pictures/imagestorage.h"

namespace {

// a / b to the nearest integer, halves up, for a >= 0 and b > 0.
qint64 RoundedQuotient(qint64 a, qint64 b) {
    return (2 * a + b) / (2 * b);
}

// The other side of a fitted picture: `side` x `to` / `from`, rounded, at least 1 when
// `side` had pixels.
int ScaledSide(int side, int to, int from) {
    const qint64 scaled = RoundedQuotient(qint64(side) * to, from);
    return side > 0 ? int(std::max<qint64>(scaled, 1)) : 0;
}

// One axis of a reduction from `from` to `to` pixels (to <= from), in units in which a
// source pixel is `to` long and a result pixel `from` long, so that every boundary is whole.
// Source pixel i lies over result pixel first[i] for `near[i]` units and over the next one
// for the rest, to - near[i]: being no longer than a result pixel, it covers at most two.
struct AxisCover {
    std::vector<int> first;
    std::vector<int> near;

    AxisCover(int from, int to) : first(from), near(from) {
        for (int i = 0; i < from; ++i) {
            const qint64 start = qint64(i) * to;
            const qint64 o = start / from;
            const qint64 boundary = (o + 1) * from;
            first[i] = int(o);
            near[i] = int(std::min<qint64>(start + to, boundary) - start);
        }
    }
};

// Row y as straight 32-bit colours: the row itself when it is stored so, else Qt's
// conversion of it kept in `holder`.
const QRgb* StraightRow(const QImage& picture, int y, QImage& holder) {
    const QImage::Format f = picture.format();
    if (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32) {
        return reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    }
    QImage line(picture.constScanLine(y), picture.width(), 1, picture.bytesPerLine(), f);
    line.setColorTable(picture.colorTable());
    holder = line.convertToFormat(QImage::Format_ARGB32);
    return reinterpret_cast<const QRgb*>(holder.constScanLine(0));
}

// Channels 0 .. Channels - 1 of a colour are blue, green, red and alpha.
template <int Channels>
class AreaAverage {
public:
    AreaAverage(const QImage& picture, QImage& out)
        : picture_(picture),
          out_(out),
          across_(picture.width(), out.width()),
          down_(picture.height(), out.height()),
          area_(quint64(picture.width()) * quint64(picture.height())),
          row_((size_t(out.width()) + 1) * Channels),
          sums_(2 * size_t(out.width()) * Channels) {}

    void run() {
        const int outWidth = out_.width();
        const size_t rowLength = size_t(outWidth) * Channels;
        quint64* here = sums_.data();
        quint64* next = here + rowLength;
        int done = 0;  // result rows written
        QImage holder;
        for (int y = 0; y < picture_.height(); ++y) {
            sumRow(StraightRow(picture_, y, holder));
            const int oy = down_.first[y];
            if (oy > done) {
                write(done++, here);
                std::swap(here, next);
                std::fill_n(next, rowLength, 0);
            }
            const quint64 near = quint64(down_.near[y]);
            const quint64 far = quint64(out_.height()) - near;
            for (size_t k = 0; k < rowLength; ++k) {
                here[k] += near * row_[k];
                next[k] += far * row_[k];
            }
        }
        write(done, here);  // the last source row always ends on the last result row
    }

private:
    // Row sums across: each source pixel's channels into the one or two result columns that
    // it covers, weighted by how much of each.
    void sumRow(const QRgb* in) {
        std::fill(row_.begin(), row_.end(), 0);
        const quint64 length = quint64(out_.width());
        for (int x = 0; x < picture_.width(); ++x) {
            const QRgb p = in[x];
            quint64* at = row_.data() + size_t(across_.first[x]) * Channels;
            const quint64 near = quint64(across_.near[x]);
            const quint64 far = length - near;
            for (int c = 0; c < Channels; ++c) {
                const quint64 v = (p >> (8 * c)) & 0xFF;
                at[c] += near * v;
                at[Channels + c] += far * v;
            }
        }
    }

    // A result row from its sums: each over the area of a result pixel, rounded halves up.
    void write(int y, const quint64* sums) {
        auto* line = reinterpret_cast<QRgb*>(out_.scanLine(y));
        for (int x = 0; x < out_.width(); ++x) {
            QRgb p = Channels == 4 ? 0 : 0xFF000000u;
            for (int c = 0; c < Channels; ++c) {
                p |= QRgb(mean(sums[size_t(x) * Channels + c])) << (8 * c);
            }
            line[x] = p;
        }
    }

    // floor((sum + area / 2) / area) exactly; the floating point division only guesses.
    quint64 mean(quint64 sum) const {
        const quint64 n = sum + area_ / 2;
        auto q = quint64(double(n) / double(area_));
        while (q * area_ > n) {
            --q;
        }
        while ((q + 1) * area_ <= n) {
            ++q;
        }
        return q;
    }

    const QImage& picture_;
    QImage& out_;
    AxisCover across_;
    AxisCover down_;
    quint64 area_;  // of a result pixel, in the units of both axes
    std::vector<quint64> row_;
    std::vector<quint64> sums_;
};

// A result pixel's source pixels along one axis when growing from `from` to `to` (to >= from),
// in units in which a source pixel is `to` long and a result pixel `from` long: result pixel
// j lies over source pixel first[j] for near[j] units and over the next for from - near[j].
struct AxisSpread {
    std::vector<int> first;
    std::vector<int> near;

    AxisSpread(int from, int to) : first(to), near(to) {
        for (int j = 0; j < to; ++j) {
            const qint64 start = qint64(j) * from;
            const qint64 i = start / to;
            first[j] = int(i);
            near[j] = int(std::min<qint64>(start + from, (i + 1) * to) - start);
        }
    }
};

// Enlarging: each result pixel lies over at most two source pixels on each axis.
QImage Enlarged(const QImage& picture, QImage out) {
    const AxisSpread across(picture.width(), out.width());
    const AxisSpread down(picture.height(), out.height());
    const quint64 area = quint64(picture.width()) * quint64(picture.height());
    const int channels = picture.hasAlphaChannel() ? 4 : 3;
    QImage straight = picture.convertToFormat(QImage::Format_ARGB32);
    if (straight.isNull()) {
        throw EOutOfResources();
    }
    const auto at = [&](int x, int y) {
        x = std::min(x, straight.width() - 1);  // a weight of 0 past the last pixel
        y = std::min(y, straight.height() - 1);
        return reinterpret_cast<const QRgb*>(straight.constScanLine(y))[x];
    };
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const quint64 ny = quint64(down.near[y]);
        const quint64 fy = quint64(picture.height()) - ny;
        for (int x = 0; x < out.width(); ++x) {
            const quint64 nx = quint64(across.near[x]);
            const quint64 fx = quint64(picture.width()) - nx;
            const int sx = across.first[x];
            const int sy = down.first[y];
            const QRgb p[4] = {at(sx, sy), at(sx + 1, sy), at(sx, sy + 1), at(sx + 1, sy + 1)};
            const quint64 w[4] = {nx * ny, fx * ny, nx * fy, fx * fy};
            QRgb result = channels == 4 ? 0 : 0xFF000000u;
            for (int c = 0; c < channels; ++c) {
                quint64 sum = 0;
                for (int k = 0; k < 4; ++k) {
                    sum += w[k] * ((p[k] >> (8 * c)) & 0xFF);
                }
                result |= QRgb((2 * sum + area) / (2 * area)) << (8 * c);
            }
            line[x] = result;
        }
    }
    return out;
}

}  // namespace

QSize FittedSize(QSize size, QSize box) {
    const int w = size.width();
    const int h = size.height();
    const int boxW = std::max(box.width(), 1);
    const int boxH = std::max(box.height(), 1);
    if (w <= boxW && h <= boxH) {
        return size;
    }
    if (qint64(boxW) * h <= qint64(boxH) * w) {
        return {boxW, ScaledSide(h, boxW, w)};
    }
    return {ScaledSide(w, boxH, h), boxH};
}

QImage FitInside(const QImage& picture, QSize box) {
    const QSize size = FittedSize(picture.size(), box);
    if (size == picture.size() || picture.isNull()) {
        return picture;
    }
    const bool alpha = picture.hasAlphaChannel();
    QImage out = AllocateImage(size.width(), size.height(),
                               alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull()) {
        throw EOutOfResources();
    }
    if (alpha) {
        AreaAverage<4>(picture, out).run();
    } else {
        AreaAverage<3>(picture, out).run();
    }
    return out;
}

QPoint Placed(QSize inner, QSize outer, Gravity gravity) {
    const int dx = outer.width() - inner.width();
    const int dy = outer.height() - inner.height();
    const auto along = [](int d, bool start, bool end) { return start ? 0 : end ? d : d / 2; };
    const bool north =
        gravity == Gravity::North || gravity == Gravity::NorthWest || gravity == Gravity::NorthEast;
    const bool south =
        gravity == Gravity::South || gravity == Gravity::SouthWest || gravity == Gravity::SouthEast;
    const bool west =
        gravity == Gravity::West || gravity == Gravity::NorthWest || gravity == Gravity::SouthWest;
    const bool east =
        gravity == Gravity::East || gravity == Gravity::NorthEast || gravity == Gravity::SouthEast;
    return {dx < 0 ? -along(-dx, west, east) : along(dx, west, east),
            dy < 0 ? -along(-dy, north, south) : along(dy, north, south)};
}

QSize CoveringSize(QSize size, QSize box) {
    const int w = std::max(size.width(), 1);
    const int h = std::max(size.height(), 1);
    const int boxW = std::max(box.width(), 1);
    const int boxH = std::max(box.height(), 1);
    if (qint64(boxW) * h >= qint64(boxH) * w) {
        return {boxW, std::max(int(RoundedQuotient(qint64(h) * boxW, w)), boxH)};
    }
    return {std::max(int(RoundedQuotient(qint64(w) * boxH, h)), boxW), boxH};
}

QImage ScaledByArea(const QImage& picture, QSize size) {
    if (picture.isNull() || size == picture.size()) {
        return picture;
    }
    const bool alpha = picture.hasAlphaChannel();
    QImage out = AllocateImage(size.width(), size.height(),
                               alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull()) {
        throw EOutOfResources();
    }
    if (size.width() >= picture.width() && size.height() >= picture.height()) {
        return Enlarged(picture, std::move(out));
    }
    if (alpha) {
        AreaAverage<4>(picture, out).run();
    } else {
        AreaAverage<3>(picture, out).run();
    }
    return out;
}

QImage FillBox(const QImage& picture, QSize box, Gravity gravity) {
    if (picture.isNull()) {
        return picture;
    }
    const QImage scaled = ScaledByArea(picture, CoveringSize(picture.size(), box));
    const QPoint at = Placed(box, scaled.size(), gravity);
    QImage part = scaled.copy(QRect(at, box));
    if (part.isNull()) {
        throw EOutOfResources();
    }
    return part;
}

QImage PadBox(const QImage& picture, QSize box, Gravity gravity, QRgb background) {
    if (picture.isNull()) {
        return picture;
    }
    const QImage fitted = FitInside(picture, box)
                              .convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                         : QImage::Format_RGB32);
    QImage out = AllocateImage(box.width(), box.height(), fitted.format());
    if (fitted.isNull() || out.isNull()) {
        throw EOutOfResources();
    }
    out.fill(0xFF000000u | background);
    const QPoint at = Placed(fitted.size(), box, gravity);
    for (int y = 0; y < fitted.height(); ++y) {
        std::copy_n(reinterpret_cast<const QRgb*>(fitted.constScanLine(y)), fitted.width(),
                    reinterpret_cast<QRgb*>(out.scanLine(y + at.y())) + at.x());
    }
    return out;
}
