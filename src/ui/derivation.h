// The renditions of a picture with the workbench's options, made off the interface thread so
// that the window never freezes on a large picture. One derivation runs at a time; a newer
// request replaces one that has not started, and stops one already running at its next step
// (its result, if it comes, is dropped, never shown).
#pragma once

#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <exception>
#include <optional>

#include "output/spritework.h"
#include "platform/pictures/picture.h"

class Derivation : public QObject {
    Q_OBJECT

public:
    explicit Derivation(QObject* parent = nullptr);
    ~Derivation() override;

    // Derives every mode (and the mask when asked for) of `loaded` with `work`.
    void request(Picture loaded, const SpriteWork& work);
    // Drops what was asked before: nothing asked so far will be reported.
    void cancel();
    bool busy() const { return running_; }

signals:
    // On the interface thread, for the newest request only, with the work that made it.
    void derived(const Sprite& sprite, const SpriteWork& work);
    void failed(std::exception_ptr error);
    void busyChanged(bool busy);

private:
    struct Job {
        Picture loaded;
        SpriteWork work;
        quint64 number;
    };
    void start(Job job);
    void finished(const Job& job, const std::optional<Sprite>& sprite, std::exception_ptr error);

    QThreadPool pool_;
    std::optional<Job> waiting_;
    std::atomic<quint64> newest_ = 0;  // read by the running work, to stop when outdated
    bool running_ = false;
};
