// The memory bound of one picture (PictureMemoryLimit), shared by the inputs of a batch that
// are converted at once, so that several large pictures together take no more than one may
// take alone. Before an input loads its whole picture it reserves the picture's bytes, its
// decoder's and those of the work on it (WorkBytes) from the budget, waiting while other inputs
// hold them, and gives them back when it is done; what does not fit fails before it is loaded. An
// input holds at most one reservation and waits for nothing else while it holds it, so the holders
// always finish. Reservations are served in the order they are asked for: a large picture is
// not passed over by small ones for ever. A picture whose size cannot be known before it is
// decoded reserves the whole bound and so is loaded alone, its work checked against the bound
// once its size is known; one larger than the bound reserves the whole bound and fails in the
// loader as it fails alone. The streamed conversion of a BMP
// file holds only a few rows and reserves nothing for them. Outputs written over in place keep
// their old bytes whole: those are reserved with the picture, and an input whose old bytes do
// not fit beside it fails before any file is touched.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <condition_variable>
#include <mutex>

#include "cli/options.h"

class PictureBudget {
public:
    explicit PictureBudget(qint64 bytes) : total_(bytes) {}

    // Bytes taken from the budget until the reservation goes.
    class Reservation {
    public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        ~Reservation();
        qint64 bytes() const { return bytes_; }

    private:
        friend class PictureBudget;
        Reservation(PictureBudget* budget, qint64 bytes) : budget_(budget), bytes_(bytes) {}

        PictureBudget* budget_ = nullptr;
        qint64 bytes_ = 0;
    };

    qint64 total() const { return total_; }
    // Takes `bytes`, at most the whole budget, once they are free and every earlier
    // reservation has been served.
    Reservation reserve(qint64 bytes);

private:
    void giveBack(qint64 bytes);

    const qint64 total_;
    std::mutex mutex_;
    std::condition_variable changed_;
    qint64 used_ = 0;
    quint64 nextTicket_ = 0;  // the turn of the next reservation asked for
    quint64 serving_ = 0;     // the turn that is served next
};

// The old bytes of the files in `paths` that will be written over in place (an existing plain
// file in a folder that takes no new file), which the save keeps whole until it is complete.
qint64 BytesKeptInPlace(const QStringList& paths);
