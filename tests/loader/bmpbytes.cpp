#include "bmpbytes.h"

#include <QtEndian>
#include <vector>

namespace {

template <typename T>
void Put(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

}  // namespace

QByteArray BmpBytes(const BmpSpec& spec) {
    QByteArray info;
    Put<quint32>(info, spec.headerSize);
    if (spec.headerSize == 12) {
        Put<qint16>(info, qint16(spec.width));
        Put<qint16>(info, qint16(spec.height));
        Put<quint16>(info, spec.planes);
        Put<quint16>(info, spec.bits);
    } else {
        Put<qint32>(info, spec.width);
        Put<qint32>(info, spec.height);
        Put<quint16>(info, spec.planes);
        Put<quint16>(info, spec.bits);
        Put<quint32>(info, spec.compression);
        Put<quint32>(info, quint32(spec.pixels.size()));
        Put<qint32>(info, 2835);
        Put<qint32>(info, 2835);
        Put<quint32>(info, spec.colorsUsed);
        Put<quint32>(info, 0);
        if (spec.headerSize >= 108 && spec.masks) {
            for (quint32 mask : *spec.masks) {
                Put<quint32>(info, mask);
            }
            info.append("BGRs", 4);  // sRGB
        }
        if (info.size() < qsizetype(spec.headerSize)) {
            info.append(QByteArray(spec.headerSize - info.size(), '\0'));
        }
        if (spec.headerSize < 108 && spec.masks) {
            for (int i = 0; i < 3; ++i) {
                Put<quint32>(info, (*spec.masks)[i]);
            }
        }
    }
    QByteArray table;
    for (QRgb c : spec.palette) {
        table.append(char(qBlue(c)));
        table.append(char(qGreen(c)));
        table.append(char(qRed(c)));
        if (spec.headerSize != 12) {
            table.append('\0');
        }
    }
    const quint32 offset = spec.pixelOffset.value_or(14 + info.size() + table.size());
    QByteArray file("BM");
    Put<quint32>(file, quint32(14 + info.size() + table.size() + spec.pixels.size()));
    Put<quint32>(file, 0);
    Put<quint32>(file, offset);
    return file + info + table + spec.pixels;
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
