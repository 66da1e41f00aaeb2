// What an input's whole picture and the work on it take, for its reservation from the
// PictureBudget: declared by the picture file's header, and by the options.
#pragma once

#include <QSize>
#include <QString>
#include <QtGlobal>

#include "cli/options.h"

// What a picture file's header declares, for a reservation.
struct DeclaredPicture {
    qint64 bytes = 0;    // the decoded picture, at most a limit
    QSize size;          // not valid when nothing tells before decoding
    qint64 passing = 0;  // held beside the picture while it is decoded, and no longer
};

// The whole picture of the file `path`, its bytes at most `limit`: its size as its header gives
// it (a BMP file's as our own loader reads it, others' as Qt's readers do), at 4 bytes a pixel
// or more as its pixel format needs; passing: for a picture that the helper decodes, its copy
// there or its decoder's buffers (a progressive JPEG's coefficients), whichever is more, as the
// picture and these must fit the limit together; no bytes for an
// empty file or a BMP file that the loader refuses at once; `limit` bytes and no size when
// nothing tells before decoding (metafiles, streams, what no reader knows). The file is opened
// only when it is a plain file.
DeclaredPicture DeclaredPictureOf(const QString& path, qint64 limit);

// The most that the work on a picture of `size` holds beside the picture at once, by the
// options: while the renditions are made, the framed copy, the copy over the background, the
// mask and every mode's rendition; once the picture is dropped, the renditions and the largest
// file's bytes (its packed planes, or a source file's text, and a preview's pixels).
qint64 WorkBytes(QSize size, const CliOptions& options);
