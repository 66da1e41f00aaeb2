// Small pictures and file helpers for the picture BIN tests.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <initializer_list>
#include <vector>

#include "bytes.h"
#include "conversion/conversion.h"
#include "platform/pictures/picture.h"

using ColorRows = std::vector<std::vector<TColor>>;

// A rendition as the conversion makes it: level indexes into the mode's level table.
inline Picture LevelPicture(TGrayMode mode, const ColorRows& rows) {
    const LevelTable& levels = *LevelTableOf(mode);
    QImage image = NewRenditionImage(mode, int(rows.front().size()), int(rows.size()));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, levels.indexOf(rows[y][x]));
        }
    }
    return Picture::bitmap(image);
}

// Any colours, in a 32-bit picture.
inline Picture RgbPicture(const ColorRows& rows) {
    QImage image(int(rows.front().size()), int(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, ToQRgb(rows[y][x]));
        }
    }
    return Picture::bitmap(image);
}

// The 10 x 2 gmG4 rendition of the format's worked example, which packs to ExampleBytes().
inline Picture G4Example() {
    return LevelPicture(gmG4, {{0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000, 0x000000,
                                0xFFFFFF, 0xFFFFFF, 0xC0C0C0, 0x808080},
                               {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x000000}});
}

inline QByteArray ExampleBytes() {
    return Bytes({0xAC, 0x80, 0x00, 0x40, 0xCC, 0x40, 0x00, 0x40});
}

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
}

// Every name in a folder, hidden ones included, sorted.
inline QStringList Entries(const QString& dir) {
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
