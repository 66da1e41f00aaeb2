#include "output/spritelayout.h"

#include "output/dataformats.h"

namespace {

// The bits of byte `index` of a row that lie right of a picture `width` pixels wide.
unsigned char PaddingBits(int index, int width) {
    const int inside = width - index * 8;
    return inside <= 0 ? 0xFF : inside >= 8 ? 0 : static_cast<unsigned char>(0xFF >> inside);
}

class RowCopier {
public:
    RowCopier(QByteArrayView bin, QByteArrayView mask, const PictureFigures& f,
              const Arrangement& a)
        : bin_(bin), mask_(mask), f_(f), bytes_(a.elementBytes()), words_(a.word > 0) {}

    // Row y of plane `plane` (-1: the mask) of tile t, in column c, onto `out`.
    void copy(QByteArray& out, int t, int plane, int c, int y) const {
        const bool mask = plane < 0 || f_.mask;
        const QByteArrayView source =
            plane < 0
                ? mask_.sliced(qsizetype(t) * f_.planeSize())
                : bin_.sliced(qsizetype(t) * f_.tileSize() + qsizetype(plane) * f_.planeSize());
        const QByteArrayView row = source.sliced(qsizetype(y) * f_.bytesPerRow, f_.bytesPerRow);
        const int first = words_ ? c * bytes_ : 0;
        const int count = words_ ? bytes_ : f_.bytesPerRow;
        for (int i = first; i < first + count; ++i) {
            const unsigned char byte = i < row.size() ? static_cast<unsigned char>(row[i]) : 0;
            out += static_cast<char>(mask ? byte | PaddingBits(i, f_.width) : byte);
        }
    }

private:
    QByteArrayView bin_;
    QByteArrayView mask_;
    const PictureFigures& f_;
    int bytes_;
    bool words_;
};

}  // namespace

ArrangedFigures MeasureArranged(const PictureFigures& f, const Arrangement& a) {
    ArrangedFigures m;
    const bool masked = a.order == RowOrder::Masked;
    m.columns = a.word > 0 ? qMax(1, (f.width + a.word - 1) / a.word) : 1;
    m.rowElements = a.word > 0 ? 1 : f.bytesPerRow;
    m.layers = f.planes + (masked ? 1 : 0);
    m.stacked = a.order == RowOrder::Planes ? 1 : m.layers;
    m.height = f.height;
    return m;
}

QByteArray ArrangeRows(QByteArrayView bin, QByteArrayView mask, const PictureFigures& f,
                       const Arrangement& a) {
    if (a.plain() || f.width <= 0 || f.height <= 0) {
        return bin.toByteArray();
    }
    const ArrangedFigures m = MeasureArranged(f, a);
    const RowCopier rows(bin, mask, f, a);
    const int tiles = f.isSheet() ? f.tiles : 1;
    QByteArray out;
    out.reserve(qsizetype(tiles) * m.tileSize() * a.elementBytes());
    for (int t = 0; t < tiles; ++t) {
        if (a.order == RowOrder::Planes) {
            for (int k = 0; k < f.planes; ++k) {
                for (int c = 0; c < m.columns; ++c) {
                    for (int y = 0; y < f.height; ++y) {
                        rows.copy(out, t, k, c, y);
                    }
                }
            }
            continue;
        }
        for (int c = 0; c < m.columns; ++c) {
            for (int y = 0; y < f.height; ++y) {
                for (int k = a.order == RowOrder::Masked ? -1 : 0; k < f.planes; ++k) {
                    rows.copy(out, t, k, c, y);
                }
            }
        }
    }
    return out;
}
