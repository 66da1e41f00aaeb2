// What passes between the programs and their picture helper. The helper is started as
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

// Started as
//   penumbrix-metafile MEMORY_LIMIT CPU_SECONDS images
// with one end of a stream socket as its standard input and output, the helper decodes
// pictures until the socket ends: each request is an ImageRequest that carries the picture's
// file descriptor, answered by an ImageReply; a picture's comes with a sealed memory file
// holding its colour table (`colors` values of 4 bytes), then its pixels (`bytes` bytes, rows
// as QImage pads them). A
// request to declare is answered by the header's figures alone (Declared: `format` is then
// the bits a pixel, `bytes` the decoder's own).
// CPU_SECONDS is then each picture's own.
inline constexpr char kImageServeArgument[] = "images";

struct ImageRequest {
    enum Kind : quint32 { Bitmap = 1, Icon = 2, Declare = 3 };
    static constexpr quint32 kMagic = 0x50496D67;

    quint32 magic = kMagic;
    quint32 kind = Bitmap;
    char format[16] = {};  // as Qt's readers name it, NUL-padded; for a bitmap
    qint64 offset = 0;     // where the picture starts in the file
    qint64 memoryLimit = 0;
    // For a bitmap, when above zero: decoded only where its header declares that decoding it
    // holds at most this many bytes (DecodingBytes); otherwise the answer is its declaration.
    qint64 decodeBound = 0;
};

struct ImageReply {
    enum Outcome : quint32 { Decoded = 1, NotValid = 2, OutOfResources = 3, Declared = 4 };
    static constexpr quint32 kMagic = 0x50496D52;

    quint32 magic = kMagic;
    quint32 outcome = NotValid;
    qint32 width = 0;
    qint32 height = 0;
    qint32 format = 0;  // a QImage::Format
    qint32 colors = 0;
    qint64 bytesPerLine = 0;
    qint64 bytes = 0;
};
