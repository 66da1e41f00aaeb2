#include "platform/pictures/icondecoder.h"

#include <QImageReader>
#include <utility>

#include "platform/errors/exceptions.h"
#include "platform/pictures/readerwarnings.h"

Picture DecodeIcon(QIODevice& device) {
    const ReaderWarnings dropped;  // a broken icon fails with our message alone
    QImageReader reader(&device, "ico");
    QImage image;
    if (!reader.read(&image)) {
        throw EInvalidGraphic(MessageText(Message::IconNotValid));
    }
    return Picture::graphic(Picture::Kind::Icon, std::move(image));
}
