// Build tool: renders the program's SVG icon to the PNG sizes of the desktop's icon theme
// and to the Windows icon file.
//   penumbrix-render-icons ICON.svg OUTDIR
// writes OUTDIR/NxN.png for each size and OUTDIR/penumbrix.ico (32 x 32).
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

namespace {

QImage Render(QSvgRenderer& renderer, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

bool Write(const QImage& image, const QString& path, const char* format) {
    QImageWriter writer(path, format);
    if (!writer.write(image)) {
        std::fprintf(stderr, "render-icons: %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);  // finds the image format plugins (ico)
    if (argc != 3) {
        std::fprintf(stderr, "usage: penumbrix-render-icons ICON.svg OUTDIR\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render-icons: cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "render-icons: cannot make %s\n", argv[2]);
        return 1;
    }
    bool ok = true;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        ok = Write(Render(renderer, size), out.filePath(QStringLiteral("%1x%1.png").arg(size)),
                   "png") &&
             ok;
    }
    ok = Write(Render(renderer, 32), out.filePath(QStringLiteral("penumbrix.ico")), "ico") && ok;
    return ok ? 0 : 1;
}
