#include "cli/outputclaims.h"

#include <algorithm>

#include "cli/messages.h"
#include "platform/errors/exceptions.h"

void OutputClaims::claim(int input, const QList<QByteArray>& keys) {
    const std::lock_guard lock(mutex_);
    for (const QByteArray& key : keys) {
        // The last earlier claimant has waited for those before it.
        if (const auto last = lastClaim_.constFind(key);
            last != lastClaim_.cend() && *last != input) {
            earlier_[input].push_back(*last);
        }
        lastClaim_.insert(key, input);
    }
}

void OutputClaims::awaitEarlier(int input) {
    std::unique_lock lock(mutex_);
    finishing_.wait(lock, [&] {
        return std::all_of(earlier_[input].begin(), earlier_[input].end(),
                           [&](int other) { return finished_[other] != 0; });
    });
}

void OutputClaims::finish(int input) {
    {
        const std::lock_guard lock(mutex_);
        finished_[input] = true;
        Loss& loss = losses_[input];
        if (loss.files > 0 && !loss.told && tellLoss_) {
            loss.told = true;
            tellLoss_(input, loss.path);
        }
    }
    finishing_.notify_all();
}

void OutputClaims::wrote(int input, const QString& path, const QByteArray& file) {
    const std::lock_guard lock(mutex_);
    written_.insert(file, {input, path});
}

void OutputClaims::place(int input, const QString& path, const FileInPlacing& file) {
    const std::lock_guard lock(mutex_);
    Loss& own = losses_[input];
    if (own.files > 0) {
        own.told = true;
        throw Exception(AlreadyWrittenText(own.path));
    }
    const QByteArray there = file.there();
    const auto writer = written_.constFind(there);
    if (writer != written_.cend() && writer->input != input) {
        const bool inPlace = there == file.made;
        if (writer->input < input || inPlace) {
            throw Exception(AlreadyWrittenText(path));
        }
        lose(writer->input, writer->path);
    }
    file.put();
    written_.insert(file.made, {input, path});
}

void OutputClaims::lose(int input, const QString& path) {
    Loss& loss = losses_[input];
    if (loss.files++ == 0) {
        loss.path = path;
    }
    if (finished_[input] && !loss.told && tellLoss_) {
        loss.told = true;
        tellLoss_(input, path);
    }
}

int OutputClaims::filesLost(int input) const {
    const std::lock_guard lock(mutex_);
    return losses_[input].files;
}

bool OutputClaims::written(const QByteArray& file) const {
    const std::lock_guard lock(mutex_);
    return written_.contains(file);
}
