#include "bmpbytes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>
#include <vector>

namespace {

template <typename T>
void Put(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

bool MasksInHeader(const BmpLayout& layout) {
    return layout.headerSize == 52 || layout.headerSize == 56 || layout.headerSize >= 108;
}

}  // namespace

QByteArray BmpBytes(const BmpLayout& layout) {
    QByteArray info;
    Put<quint32>(info, layout.headerSize);
    if (layout.headerSize == 12) {
        Put<qint16>(info, qint16(layout.width));
        Put<qint16>(info, qint16(layout.height));
        Put<quint16>(info, layout.planes);
        Put<quint16>(info, layout.bits);
    } else {
        Put<qint32>(info, layout.width);
        Put<qint32>(info, layout.height);
        Put<quint16>(info, layout.planes);
        Put<quint16>(info, layout.bits);
        Put<quint32>(info, layout.compression);
        Put<quint32>(info, quint32(layout.pixels.size()));
        Put<qint32>(info, 2835);
        Put<qint32>(info, 2835);
        Put<quint32>(info, layout.colorsUsed);
        Put<quint32>(info, 0);
        // Sizes below the info header's keep only its first fields.
        if (info.size() > qsizetype(layout.headerSize)) {
            info.truncate(layout.headerSize);
        }
        if (MasksInHeader(layout) && layout.masks) {
            for (int i = 0; i < (layout.headerSize == 52 ? 3 : 4); ++i) {
                Put<quint32>(info, (*layout.masks)[i]);
            }
            if (layout.headerSize >= 108) {
                info.append("BGRs", 4);  // sRGB
            }
        }
        if (info.size() < qsizetype(layout.headerSize)) {
            info.append(QByteArray(layout.headerSize - info.size(), '\0'));
        }
        if (!MasksInHeader(layout) && layout.masks) {
            for (int i = 0; i < 3; ++i) {
                Put<quint32>(info, (*layout.masks)[i]);
            }
        }
    }
    QByteArray table;
    for (QRgb c : layout.palette) {
        table.append(char(qBlue(c)));
        table.append(char(qGreen(c)));
        table.append(char(qRed(c)));
        if (layout.headerSize != 12) {
            table.append('\0');
        }
    }
    const quint32 offset = layout.pixelOffset.value_or(14 + info.size() + table.size());
    QByteArray file("BM");
    Put<quint32>(file, quint32(14 + info.size() + table.size() + layout.pixels.size()));
    Put<quint32>(file, 0);
    Put<quint32>(file, offset);
    return file + info + table + layout.pixels;
}

QString WriteSparseBmp(const QString& path, qint32 width, qint32 height) {
    QByteArray headers = BmpBytes(BmpLayout(width, height, 24));
    const qint64 pixelBytes = qint64((width * 3 + 3) / 4 * 4) * height;
    qToLittleEndian<quint32>(quint32(headers.size() + pixelBytes),
                             reinterpret_cast<uchar*>(headers.data()) + 2);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    EXPECT_EQ(file.write(headers), headers.size());
    EXPECT_TRUE(file.resize(headers.size() + pixelBytes));
    return path;
}

QByteArray BottomUp(std::initializer_list<QByteArray> topToBottom) {
    std::vector<QByteArray> rows(topToBottom);
    QByteArray out;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        out += *row;
        out += QByteArray((4 - row->size() % 4) % 4, '\0');
    }
    return out;
}
