#include "ui/picturefiles.h"

#include <QFileInfo>
#include <QImageReader>

#include "platform/pictures/anypicture.h"
#include "platform/pictures/pictureloader.h"

namespace {

// The extensions of the formats that Qt's readers take, as the converter's loader takes them:
// drawings have no pixels of their own, and the four of the window's own loader stay with it.
QStringList ReaderExtensions() {
    QStringList extensions;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString extension = QString::fromLatin1(format).toLower();
        if (extension != QLatin1String("svg") && extension != QLatin1String("svgz") &&
            PictureKindOfName(QStringLiteral("a.") + extension) == Picture::Kind::None) {
            extensions << extension;
        }
    }
    return extensions;
}

QString Patterns(const QStringList& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns << QStringLiteral("*.") + extension;
    }
    return patterns.join(QLatin1Char(' '));
}

}  // namespace

QStringList PictureFileFilters() {
    const QStringList all = QStringList{"bmp", "ico", "wmf", "emf"} + ReaderExtensions();
    return {QStringLiteral("BMP Files (*.bmp)"),
            QStringLiteral("All Picture Files (%1)").arg(Patterns(all))};
}

Picture LoadWindowPicture(const QString& path) {
    const QString extension = QFileInfo(path).suffix().toLower();
    if (PictureKindOfName(path) != Picture::Kind::None || !ReaderExtensions().contains(extension)) {
        // The window's own loader, which also refuses an unknown extension.
        return LoadPictureFile(path);
    }
    // Opened as the window opens every file, so a FIFO named .png cannot keep it waiting.
    const OpenedPictureFile opened = OpenPictureFile(path, OtherFiles::Refuse);
    return DecodeAnyPicture(*opened.file, NamedAsOf(path));
}
