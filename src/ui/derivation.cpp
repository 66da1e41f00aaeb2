#include "ui/derivation.h"

#include <utility>

Derivation::Derivation(QObject* parent) : QObject(parent) {
    pool_.setMaxThreadCount(1);
}

Derivation::~Derivation() {
    // Its answer is posted to this object, which must live until the work has let go of it.
    waiting_.reset();
    pool_.waitForDone();
}

void Derivation::request(Picture loaded, const SpriteWork& work) {
    Job job{std::move(loaded), work, ++newest_};
    if (running_) {
        waiting_ = std::move(job);  // a request not yet started is simply replaced
        return;
    }
    start(std::move(job));
}

void Derivation::cancel() {
    ++newest_;
    waiting_.reset();
}

void Derivation::start(Job job) {
    if (!running_) {
        running_ = true;
        emit busyChanged(true);
    }
    pool_.start([this, job = std::move(job)]() mutable {
        std::optional<Sprite> sprite;
        std::exception_ptr error;
        try {
            sprite = MakeSprite(std::exchange(job.loaded, Picture()), job.work,
                                {kRenditionModes.begin(), kRenditionModes.end()},
                                [this, number = job.number] { return newest_ != number; });
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            this,
            [this, job = std::move(job), sprite = std::move(sprite), error] {
                finished(job, sprite, error);
            },
            Qt::QueuedConnection);
    });
}

void Derivation::finished(const Job& job, const std::optional<Sprite>& sprite,
                          std::exception_ptr error) {
    if (waiting_) {
        start(*std::exchange(waiting_, std::nullopt));
    } else {
        running_ = false;
        emit busyChanged(false);
    }
    if (job.number != newest_) {
        return;  // a newer request was made while this one ran
    }
    if (error) {
        emit failed(error);
    } else {
        emit derived(*sprite, job.work);
    }
}
