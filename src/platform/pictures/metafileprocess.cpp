#include "platform/pictures/metafileprocess.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <algorithm>
#include <climits>

#include "platform/errors/exceptions.h"
#include "platform/files/filenames.h"
#include "platform/files/posix.h"
#include "platform/limits/memorylimit.h"
#include "platform/pictures/helperchild.h"
#include "platform/pictures/metafilechannel.h"

namespace {

[[noreturn]] void NotValid() {
    throw EInvalidGraphic(MessageText(Message::MetafileNotValid));
}

// The metafile as an anonymous file for the child's standard input: the child reads it at
// its own pace, and a child that dies early cannot leave the program blocked in a write or
// stopped by SIGPIPE.
Descriptor InputFile(const QByteArray& data) {
    Descriptor file(memfd_create("metafile", MFD_CLOEXEC));
    if (!file.isOpen() || WriteAll(file.get(), data.constData(), data.size()) != 0 ||
        lseek(file.get(), 0, SEEK_SET) != 0) {
        throw EOutOfResources();
    }
    return file;
}

// The picture that follows a reply of Drawn. A reply that breaks the helper's own bounds is
// no picture.
QImage ReceivePicture(int fd, const MetafileReply& reply, qint64 memoryLimit,
                      const QDeadlineTimer& deadline) {
    if (reply.width < 0 || reply.height < 0) {
        NotValid();
    }
    if (reply.width == 0 || reply.height == 0) {
        return {};  // a drawing of no size: no image, and no format
    }
    const auto format = QImage::Format(reply.format);
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
         format != QImage::Format_ARGB32_Premultiplied) ||
        !PixelsFit(reply.width, reply.height, 4, memoryLimit)) {
        NotValid();
    }
    QImage image(reply.width, reply.height, format);
    if (image.isNull()) {
        throw EOutOfResources();
    }
    if (!ReadFully(fd, reinterpret_cast<char*>(image.bits()), image.sizeInBytes(), deadline)) {
        NotValid();
    }
    return image;
}

}  // namespace

QString MetafileHelperPath() {
    static const QString path =
        ProgramFile(QLatin1String(kMetafileHelperName),
                    QStringLiteral(PENUMBRIX_HELPER_FROM_BINDIR), ProgramFileKind::Executable);
    return path;
}

QImage RenderMetafileInChild(const QByteArray& data, qint64 memoryLimit, const QString& helper,
                             MetafileChildLimits limits) {
    if (helper.isEmpty()) {
        qWarning("The metafile helper %s is missing beside the program", kMetafileHelperName);
        NotValid();
    }
    Descriptor input = InputFile(data);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw EOutOfResources();
    }
    Descriptor output(ends[0]);
    Descriptor childEnd(ends[1]);
    QStringList arguments{QString::number(memoryLimit), QString::number(limits.cpuSeconds)};
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        arguments << QLatin1String(kMetafileDrawArgument);
    }
    HelperChild child(helper, arguments, input.get(), childEnd.get(),
                      MessageText(Message::MetafileNotValid));
    input.close();
    childEnd.close();  // the output then ends when the child does

    const QDeadlineTimer deadline(qint64(limits.wallSeconds) * 1000);
    MetafileReply reply;
    if (!ReadFully(output.get(), reinterpret_cast<char*>(&reply), sizeof reply, deadline) ||
        reply.magic != MetafileReply::kMagic) {
        NotValid();
    }
    QImage image;
    if (reply.outcome == MetafileReply::Drawn) {
        image = ReceivePicture(output.get(), reply, memoryLimit, deadline);
    }
    char more = 0;
    if (ReadFully(output.get(), &more, 1, deadline) || !child.exitsCleanly(deadline)) {
        NotValid();
    }
    switch (reply.outcome) {
        case MetafileReply::Drawn:
            return image;
        case MetafileReply::OutOfResources:
            throw EOutOfResources();
        default:
            NotValid();
    }
}
