#include "cli/outputclaims.h"

#include <algorithm>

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
    }
    finishing_.notify_all();
}

void OutputClaims::wrote(const QByteArray& file) {
    const std::lock_guard lock(mutex_);
    written_.insert(file);
}

bool OutputClaims::written(const QByteArray& file) const {
    const std::lock_guard lock(mutex_);
    return written_.contains(file);
}
