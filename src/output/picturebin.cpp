// Placeholder until the real writer lands: the simple definition, bit by bit.
#include "output/picturebin.h"

#include "platform/fileservices.h"

int PictureBinBytesPerRow(int width) { return width > 0 ? (width + 7) / 8 : 0; }

qint64 PictureBinSize(TGrayMode mode, int width, int height) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    return qint64(LevelTableOf(mode)->planes) * height * PictureBinBytesPerRow(width);
}

QByteArray PackPictureBin(const Picture& rendition, TGrayMode mode, int width, int height) {
    const LevelTable& t = *LevelTableOf(mode);
    QByteArray out;
    for (int k = 0; k < t.planes; ++k) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width;) {
                unsigned char byte = 0;
                for (unsigned mask = 0x80; mask != 0; mask >>= 1, ++x) {
                    if (x < width) {
                        const int index = t.indexOf(rendition.isNull() ? kNoLevelColor
                                                                       : rendition.pixel(x, y));
                        const int ink = index < 0 ? 0 : t.levels() - 1 - index;
                        if (ink & (1 << k)) {
                            byte |= mask;
                        }
                    }
                }
                out.append(char(byte));
            }
        }
    }
    return out;
}

void WritePictureBin(const QString& fileName, const Picture& rendition, TGrayMode mode,
                     int width, int height, const StatusText& status) {
    OutputFile file(fileName);
    status(QStringLiteral("Saving To File..."));
    const QByteArray bytes = PackPictureBin(rendition, mode, width, height);
    file.write(bytes.constData(), bytes.size());
    file.close();
    status(QStringLiteral("Saving To File...Done"));
}
