// What passes between the program and the metafile helper. The helper is started as
//   penumbrix-metafile MEMORY_LIMIT CPU_SECONDS [draw]
// with the metafile's bytes as its standard input, and writes a MetafileReply to its standard
// output, followed for a picture by its rows: width x height pixels of 4 bytes, unpadded.
// Both sides come from one build, so the words are in the machine's own order.
#pragma once

#include <QtGlobal>

inline constexpr char kMetafileHelperName[] = "penumbrix-metafile";
// Asks the helper to draw what needs a GUI application's fonts (EMF text): the caller has one.
inline constexpr char kMetafileDrawArgument[] = "draw";

struct MetafileReply {
    enum Outcome : quint32 { Drawn = 1, NotValid = 2, OutOfResources = 3 };
    static constexpr quint32 kMagic = 0x504D4678;  // guards against stray output

    quint32 magic = kMagic;
    quint32 outcome = NotValid;
    qint32 width = 0;
    qint32 height = 0;
    qint32 format = 0;  // a QImage::Format of 4 bytes a pixel
};
