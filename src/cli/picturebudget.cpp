#include "cli/picturebudget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/errors/exceptions.h"
#include "platform/files/filenames.h"
#include "platform/files/pathlinks.h"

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
