// Fitting a picture inside a box, such as a calculator screen, before it is converted.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

// The size of a w x h picture fitted inside a W x H box (sides below 1 count as 1): a picture
// that fits is unchanged; a larger one keeps its aspect ratio at the largest scale that
// fits. When W / w <= H / h (compared exactly, as W x h <= H x w) the width becomes W and
// the height round(h x W / w), else the height becomes H and the width round(w x H / h),
// rounding halves up and leaving at least 1 of a side that had pixels. Neither side grows,
// and neither passes the box.
QSize FittedSize(QSize size, QSize box);

// The picture scaled to FittedSize by area averaging: each pixel is the mean of the source
// pixels under it, each weighted by the exact area that it covers, per channel (alpha among
// them) on the stored straight colour, rounded to the nearest integer with halves up. The
// result is Format_ARGB32 when the picture has an alpha channel and Format_RGB32 otherwise;
// a premultiplied picture is averaged after Qt's conversion to straight colour. A picture
// that fits comes back as it is, the same image. Raises EOutOfResources when the result's
// storage cannot be had.
QImage FitInside(const QImage& picture, QSize box);

// Where a part goes in a whole: the side or corner it keeps to, or the middle.
enum class Gravity { Center, North, South, West, East, NorthWest, NorthEast, SouthWest, SouthEast };

// The top left corner of an `inner` rectangle in an `outer` one by gravity: at 0 to the north
// or west, at outer - inner to the south or east, else at (outer - inner) / 2 rounded down.
// Negative where inner is the larger.
QPoint Placed(QSize inner, QSize outer, Gravity gravity);

// The size of a w x h picture scaled to cover a W x H box, keeping its aspect ratio, the
// smallest such: when W / w >= H / h (compared exactly) the width becomes W and the height
// round(h x W / w), else the height H and the width round(w x H / h), halves up. Neither side
// falls short of the box.
QSize CoveringSize(QSize size, QSize box);

// The picture scaled to `size` by area averaging, as FitInside averages, also larger: a
// result pixel is the mean of the source pixels under it, each weighted by the exact area
// that it covers. Both sides shrink or both grow (or stay). Raises EOutOfResources.
QImage ScaledByArea(const QImage& picture, QSize size);

// Scaled to CoveringSize and cut to the box, the part kept placed by gravity.
QImage FillBox(const QImage& picture, QSize box, Gravity gravity);

// Fitted inside the box (FitInside), then on a box of `background`, placed by gravity. The
// result has alpha when the picture had it, the background then opaque.
QImage PadBox(const QImage& picture, QSize box, Gravity gravity, QRgb background);
