// The row reader: rows top to bottom in any batches, across its own read batches, and files
// that shrink while they are read; the widening rule of bit fields.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "bmpbytes.h"
#include "expectraises.h"
#include "platform/errors/exceptions.h"
#include "platform/pictures/bitfield.h"
#include "platform/pictures/bmpheader.h"
#include "platform/pictures/bmprowreader.h"
#include "platform/pictures/pictureloader.h"

namespace {

QByteArray Pattern(qsizetype size, int seed) {
    QByteArray out(size, '\0');
    quint32 v = 2463534242u + seed;
    for (char& c : out) {
        v ^= v << 13;
        v ^= v >> 17;
        v ^= v << 5;
        c = char(v);
    }
    return out;
}

// All rows of a file as the reader hands them out, `batches` rows a call in turn.
std::vector<uchar> Rows(const QByteArray& file, std::vector<int> batches) {
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    const BmpHeader header = ReadBmpHeader(buffer);
    const int bytes = header.format == QImage::Format_Indexed8 ? 1 : 4;
    const qsizetype stride = qsizetype(header.width) * bytes;
    std::vector<uchar> out(size_t(stride) * header.height, 0xEE);
    BmpRowReader reader(buffer, 0, header);
    size_t turn = 0;
    while (reader.rowsRead() < header.height) {
        const int before = reader.rowsRead();
        reader.readRows(out.data() + before * stride, stride, batches[turn++ % batches.size()]);
        EXPECT_GT(reader.rowsRead(), before);
    }
    return out;
}

BmpLayout Rle8() {
    BmpLayout s(6, 3, 8, 1);
    s.colorsUsed = 4;
    s.palette = {qRgb(1, 1, 1), qRgb(2, 2, 2), qRgb(3, 3, 3), qRgb(4, 4, 4)};
    s.pixels = QByteArray::fromHex("030100030203010000000002020103020001");
    return s;
}

TEST(BmpRows, AnyBatchesGiveTheRowsOfOneCall) {
    BmpLayout bottomUp(5, 7, 24);
    bottomUp.pixels = Pattern(16 * 7, 1);
    BmpLayout topDown = bottomUp;
    topDown.height = -7;
    BmpLayout nibbles(9, 4, 4);
    nibbles.palette = QList<QRgb>(16, qRgb(1, 2, 3));
    nibbles.pixels = Pattern(8 * 4, 2);
    const struct {
        const char* name;
        BmpLayout layout;
    } cases[] = {{"24 bits bottom-up", bottomUp},
                 {"24 bits top-down", topDown},
                 {"4 bits", nibbles},
                 {"RLE8", Rle8()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = BmpBytes(c.layout);
        const std::vector<uchar> whole = Rows(file, {1000});
        EXPECT_EQ(Rows(file, {1}), whole);
        EXPECT_EQ(Rows(file, {2, 3}), whole);
    }
    // Stored bottom-up, the first row handed out is the last one stored; top-down the first.
    const std::vector<uchar> up = Rows(BmpBytes(bottomUp), {1});
    const std::vector<uchar> down = Rows(BmpBytes(topDown), {1});
    const QByteArray& stored = bottomUp.pixels;
    const auto colour = [&](int storedRow, int x) {
        const char* p = stored.constData() + storedRow * 16 + 3 * x;
        return 0xFF000000u | (uchar(p[2]) << 16) | (uchar(p[1]) << 8) | uchar(p[0]);
    };
    EXPECT_EQ(reinterpret_cast<const QRgb*>(up.data())[1], colour(6, 1));
    EXPECT_EQ(reinterpret_cast<const QRgb*>(down.data())[1], colour(0, 1));
}

// A picture of many read batches, every pixel against its stored bytes.
TEST(BmpRows, LargePictureAcrossReadBatches) {
    const int w = 1001;
    const int h = 300;
    const qsizetype stride = (w * 3 + 3) / 4 * 4;
    BmpLayout s(w, h, 24);
    s.pixels = Pattern(stride * h, 3);
    const std::vector<uchar> rows = Rows(BmpBytes(s), {7, 100, 1});
    const auto* rgb = reinterpret_cast<const QRgb*>(rows.data());
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        const auto* in =
            reinterpret_cast<const uchar*>(s.pixels.constData()) + (h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            const QRgb want = qRgb(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
            wrong += rgb[qsizetype(y) * w + x] != want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A file that a QFile reads unbuffered and that is cut to `keep` bytes on the first read at or
// past `trigger`: a file truncated by someone else after its header was checked.
class ShrinkingFile : public QFile {
public:
    ShrinkingFile(const QString& path, qint64 trigger, qint64 keep)
        : QFile(path), trigger_(trigger), keep_(keep) {}

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (!cut_ && pos() >= trigger_) {
            cut_ = true;
            EXPECT_TRUE(QFile::resize(fileName(), keep_));
        }
        return QFile::readData(data, maxSize);
    }

private:
    qint64 trigger_;
    qint64 keep_;
    bool cut_ = false;
};

TEST(BmpRows, FileCutShortWhileReadIsAReadError) {
    BmpLayout plain(40, 30, 24);
    plain.pixels = Pattern(120 * 30, 4);
    BmpLayout indexed(40, 30, 8);
    indexed.colorsUsed = 2;
    indexed.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    indexed.pixels = QByteArray(40 * 30, '\1');
    const struct {
        const char* name;
        BmpLayout layout;
    } cases[] = {{"24 bits", plain}, {"8 bits", indexed}, {"RLE8", Rle8()}};
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = BmpBytes(c.layout);
        const QString path = dir.filePath("cut.bmp");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        // Cut five bytes into the pixels, as the reader starts on them.
        const qint64 dataStart = bytes.size() - c.layout.pixels.size();
        ShrinkingFile file(path, dataStart, dataStart + 5);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        ExpectRaises<EReadError>([&] { DecodePicture(file, Picture::Kind::Bitmap); },
                                 "Stream read error");
    }
}

TEST(BitFields, WidenByRepeatingBits) {
    const struct {
        quint32 value;
        int bits;
        int widened;
    } cases[] = {
        {0, 0, 0},       {1, 1, 0xC0},      {1, 2, 0x50},      {3, 2, 0xF0},       {7, 3, 0xFC},
        {4, 3, 0x90},    {1, 4, 0x11},      {15, 4, 0xFF},     {1, 5, 0x08},       {16, 5, 0x84},
        {31, 5, 0xFF},   {32, 6, 0x82},     {63, 6, 0xFF},     {127, 7, 0xFF},     {64, 7, 0x81},
        {0xAB, 8, 0xAB}, {0x3FF, 10, 0xFF}, {0x200, 10, 0x80}, {0xFFFF, 16, 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " of " << c.bits << " bits");
        EXPECT_EQ(WidenField(c.value, c.bits), c.widened);
    }
}

TEST(BitFields, MaskFindsItsField) {
    EXPECT_EQ(BitField(0x7C00)(0x7C00), 0xFF);
    EXPECT_EQ(BitField(0x7C00)(0x0400), 0x08);
    EXPECT_EQ(BitField(0x7C00)(0x83FF), 0x00);  // bits outside the mask do not count
    EXPECT_EQ(BitField(0xFFFF0000)(0xAB120000), 0xAB);
    EXPECT_EQ(BitField(0)(0xFFFFFFFF), 0);
    EXPECT_EQ(BitField(0x0A)(0x0A), 0xB4);  // a gap is a bit of the field: 101 of 3 bits
}

}  // namespace
