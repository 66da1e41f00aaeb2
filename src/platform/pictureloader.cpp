#include "platform/pictureloader.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <climits>
#include <new>
#include <utility>

#include "platform/bitmapdecoder.h"
#include "platform/exceptions.h"
#include "platform/icondecoder.h"
#include "platform/metafileprocess.h"

namespace {

// The metafile libraries run in a child process: a fault in them fails this load, nothing more.
Picture DecodeMetafile(QIODevice& device, qint64 memoryLimit) {
    if (device.size() - device.pos() > memoryLimit) {
        throw EOutOfResources();
    }
    const QByteArray data = device.readAll();
    return Picture::graphic(Picture::Kind::Metafile, RenderMetafileInChild(data, memoryLimit));
}

}  // namespace

Picture::Kind PictureKindOfPath(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    const auto is = [&](const char* known) {
        return extension.compare(QLatin1String(known), Qt::CaseInsensitive) == 0;
    };
    if (is("bmp")) {
        return Picture::Kind::Bitmap;
    }
    if (is("ico")) {
        return Picture::Kind::Icon;
    }
    if (is("wmf") || is("emf")) {
        return Picture::Kind::Metafile;
    }
    throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (.%1)").arg(extension));
}

Picture DecodePicture(QIODevice& device, Picture::Kind kind, qint64 memoryLimit) {
    // Qt's readers refuse images beyond their own limit (256 MB unless told); ours is the one
    // that holds.
    QImageReader::setAllocationLimit(int(std::clamp<qint64>(memoryLimit >> 20, 1, INT_MAX)));
    try {
        switch (kind) {
            case Picture::Kind::Bitmap:
                return DecodeBitmap(device, memoryLimit);
            case Picture::Kind::Icon:
                return DecodeIcon(device);
            case Picture::Kind::Metafile:
                return DecodeMetafile(device, memoryLimit);
            case Picture::Kind::None:
                break;
        }
        return {};
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    }
}

Picture LoadPictureFile(const QString& path) {
    const Picture::Kind kind = PictureKindOfPath(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EFOpenError(QStringLiteral("Cannot open file %1").arg(path));
    }
    return DecodePicture(file, kind);
}
