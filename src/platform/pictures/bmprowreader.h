// Reads the pixels of a BMP file as rows, top to bottom, whichever way the file stores them:
// 8-bit colour indexes for a picture with a colour table, 32-bit colours for the rest.
#pragma once

#include <QImage>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

#include "platform/pictures/bmpheader.h"

class QIODevice;
struct BmpPixelTables;

class BmpRowReader {
public:
    // The file starts at `start` on the device; `header` is ReadBmpHeader's of it. The device
    // must allow seeking: every read is a positioned read of a batch of rows.
    BmpRowReader(QIODevice& device, qint64 start, const BmpHeader& header);
    ~BmpRowReader();
    BmpRowReader(const BmpRowReader&) = delete;
    BmpRowReader& operator=(const BmpRowReader&) = delete;

    // Decodes the next `count` rows into `count` rows of `stride` bytes from `dst`, each of the
    // picture's width: indexes when the header's format is Indexed8 (an index may lie past the
    // colour table), else QRgb values of that format. Pixels that run-length data skips are
    // index 0. Raises EReadError (Message::StreamReadError) when the device delivers fewer
    // bytes than the file had when its header was read.
    void readRows(uchar* dst, qsizetype stride, int count);

    // The layout of the stored rows when they can be read as they are: BGR888 for 24-bit pixels,
    // RGB32 for 32-bit ones with the plain masks (whose fourth byte is then not alpha, nor
    // made opaque); Format_Invalid for any other picture.
    QImage::Format storedFormat() const;
    // The next `count` rows as the file stores them, in storedFormat(), top down: `row` is given
    // each in turn, valid only during its call. Raises as readRows does.
    void readStoredRows(int count, const std::function<void(const uchar*)>& row);

    int rowsRead() const { return next_; }

private:
    void readPlainRows(uchar* dst, qsizetype stride, int count);
    // The batches of stored rows, each row to `row` top down.
    void storedRows(int count, const std::function<void(const uchar*)>& row);
    void decodeRunLength(uchar* dst, qsizetype stride);
    void readAt(qint64 offset, uchar* dst, qint64 size);

    QIODevice& device_;
    qint64 start_;
    BmpHeader header_;
    qint64 rowBytes_;  // stored bytes a row, padded to four
    int next_ = 0;
    std::vector<uchar> batch_;
    std::unique_ptr<BmpPixelTables> tables_;
    // Run-length pictures decoded whole, when they are not read in one call.
    std::vector<uchar> decoded_;
};
