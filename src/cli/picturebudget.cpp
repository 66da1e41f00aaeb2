#include "cli/picturebudget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <memory>
#include <utility>

#include "platform/errors/exceptions.h"
#include "platform/files/filenames.h"
#include "platform/files/pathlinks.h"
#include "platform/limits/memorylimit.h"
#include "platform/pictures/anypicture.h"
#include "platform/pictures/bmpheader.h"
#include "platform/pictures/pictureloader.h"

PictureBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

PictureBudget::Reservation& PictureBudget::Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        if (budget_ != nullptr) {
            budget_->giveBack(bytes_);
        }
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

PictureBudget::Reservation::~Reservation() {
    if (budget_ != nullptr) {
        budget_->giveBack(bytes_);
    }
}

PictureBudget::Reservation PictureBudget::reserve(qint64 bytes) {
    bytes = std::clamp<qint64>(bytes, 0, total_);
    std::unique_lock lock(mutex_);
    const quint64 ticket = nextTicket_++;
    changed_.wait(lock, [&] { return ticket == serving_ && used_ + bytes <= total_; });
    used_ += bytes;
    ++serving_;
    lock.unlock();
    changed_.notify_all();  // the next in turn may fit too
    return Reservation(this, bytes);
}

void PictureBudget::giveBack(qint64 bytes) {
    {
        const std::lock_guard lock(mutex_);
        used_ -= bytes;
    }
    changed_.notify_all();
}

qint64 BytesKeptInPlace(const QStringList& paths) {
    qint64 kept = 0;
    for (const QString& path : paths) {
        QByteArray target;
        try {
            target = ResolveOutputName(EncodeFileName(path)).path;
        } catch (const Exception&) {
            continue;  // refused before anything is kept
        }
        const qsizetype slash = target.lastIndexOf('/');
        const QByteArray folder = slash < 0    ? QByteArray(".")
                                  : slash == 0 ? QByteArray("/")
                                               : target.left(slash);
        struct stat st {};
        if (::stat(target.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(folder.constData(), W_OK) != 0) {
            kept += st.st_size;
        }
    }
    return kept;
}

qint64 PictureBytesToReserve(const QString& path, qint64 limit) {
    // Only a plain file is looked into: opening a device or a pipe may act on it, and a
    // stream read here would be lost to the load.
    std::unique_ptr<QFile> opened;
    try {
        opened = OpenPictureFile(path, OtherFiles::Refuse).file;
    } catch (const EFOpenError&) {
        return limit;
    }
    QFile& file = *opened;
    if (file.size() == 0) {
        return 0;  // a picture without pixels
    }
    const auto bytesOf = [&](qint64 width, qint64 height, qint64 bytesPerPixel) {
        return PixelsFit(width, height, bytesPerPixel, limit) ? width * height * bytesPerPixel
                                                              : limit;
    };
    // A BMP file as our own loader reads it; what its header check refuses fails before any
    // pixels are held.
    if (StartsAsBitmap(file)) {
        try {
            const BmpHeader header = ReadBmpHeader(file);
            return bytesOf(header.width, header.height, 4);
        } catch (const Exception&) {
            return 0;
        }
    }
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!size.isValid()) {
        return limit;
    }
    const QImage::Format format = reader.imageFormat();
    const int bitsPerPixel =
        format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    return bytesOf(size.width(), size.height(), std::max(4, (bitsPerPixel + 7) / 8));
}
