// Placeholder until the real loader lands: bitmaps through QImageReader only.
#include "platform/pictureloader.h"

#include <QFileInfo>
#include <QImageReader>

#include "platform/exceptions.h"

Picture LoadPictureFile(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1);
    if (ext.compare(QLatin1String("bmp"), Qt::CaseInsensitive) != 0) {
        throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (.%1)").arg(ext));
    }
    if (QFileInfo(path).size() == 0 && QFileInfo(path).isFile()) {
        return Picture::emptyBitmap(0, 0);
    }
    QImageReader reader(path, "bmp");
    QImage image = reader.read();
    if (image.isNull()) {
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    }
    return Picture::bitmap(std::move(image));
}
