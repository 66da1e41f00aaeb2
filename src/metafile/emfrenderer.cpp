#include "metafile/emfrenderer.h"

#include <emf2svg.h>

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

#include "platform/errors/exceptions.h"
#include "platform/limits/memorylimit.h"

namespace {

[[noreturn]] void NotValid() {
    throw EInvalidGraphic(MessageText(Message::MetafileNotValid));
}

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

QByteArray ToSvg(QByteArray& data) {
    // The header's description is never drawn, and libemf2svg reads it without minding the
    // record's end: without an offset it is left alone.
    constexpr qsizetype kDescriptionAt = 60;  // count, then offset, 4 bytes each
    if (data.size() >= kDescriptionAt + 8) {
        std::fill_n(data.data() + kDescriptionAt, 8, '\0');
    }
    char nameSpace[] = "";
    generatorOptions options{};
    options.nameSpace = nameSpace;
    options.svgDelimiter = true;
    options.emfplus = false;  // dual files carry plain records as well; those are drawn
    char* out = nullptr;
    size_t outLength = 0;
    const int ok = emf2svg(data.data(), size_t(data.size()), &out, &outLength, &options);
    const std::unique_ptr<char, FreeDeleter> owned(out);
    if (!ok || out == nullptr || outLength > size_t(std::numeric_limits<qsizetype>::max())) {
        NotValid();
    }
    return QByteArray(out, qsizetype(outLength));
}

}  // namespace

QImage RenderEmf(QByteArray& data, qint64 memoryLimit) {
    QSvgRenderer renderer(ToSvg(data));
    if (!renderer.isValid()) {
        NotValid();
    }
    const QSize size = renderer.defaultSize();
    if (size.width() < 0 || size.height() < 0) {
        NotValid();
    }
    if (size.isEmpty()) {
        return {};
    }
    if (!PixelsFit(size.width(), size.height(), 4, memoryLimit)) {
        throw EOutOfResources();
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        throw EOutOfResources();
    }
    image.fill(Qt::transparent);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        QPainter painter(&image);
        renderer.render(&painter);
    }
    return image;
}
