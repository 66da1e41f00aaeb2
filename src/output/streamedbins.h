// Picture BIN files of a plain BMP file, made row by row as the file is read, in memory that
// does not grow with the picture's height: each batch of rows is read, quantized once for
// every mode, and each mode's levels go to its file's stream.
#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <span>

#include "conversion/graylevels.h"
#include "conversion/tone.h"
#include "output/bitmapinput.h"
#include "platform/files/fileservices.h"

// One file to write: its path, the mode of its rendition, and what may refuse it its place.
struct BinTarget {
    QString path;
    TGrayMode mode;
    FilePlacing placing = {};
};

// What the caller hears while the targets are written.
struct BinTargetEvents {
    std::function<void(std::size_t target)> concerns;  // what raises next is about this target
    std::function<void(std::size_t target)> written;   // the target is in place
};

class StreamedBins {
public:
    // Raises EOutOfResources when a row and its renditions, or the indexes that the reader of
    // a run-length picture holds, do not fit the picture memory limit.
    // `tone` is the conversion's (the plain one by default).
    explicit StreamedBins(BitmapInput bitmap, const Tone& tone = {});

    // The bytes the reader holds for the whole picture while it reads: its indexes for a
    // run-length picture, none for others.
    qint64 heldBytes() const;

    // Writes every target. They end as written one after another would: those before a
    // failing one are in place and those after it not begun. The file is read to its end even
    // when every target failed, so that a short file is reported before them, as when the
    // whole picture is loaded first; a failed read leaves every target as it was.
    void write(std::span<const BinTarget> targets, const BinTargetEvents& events);

private:
    BitmapInput bitmap_;
    Tone tone_;
    qint64 rowBytes_;
};
