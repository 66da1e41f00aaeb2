// Which input of a batch writes which file, so that outputs are checked as in a run of one
// input after another while several inputs are converted at once. Each input claims the files
// that it plans to write, in the order of the arguments, before its work starts, and then
// waits until every earlier input that claimed one of the same files has finished: what those
// wrote is then final, and "already written for another input" is decided on that, as in a
// run one by one. Inputs whose files are all their own never wait for each other.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <condition_variable>
#include <mutex>
#include <vector>

class OutputClaims {
public:
    explicit OutputClaims(int inputs) : earlier_(inputs), finished_(inputs) {}

    // Input `input` will write the files named by `keys` (FilePlace and FileIdentity of each:
    // a name may reach an existing file by a hard link, and the file may be made or replaced
    // meanwhile). Called for the inputs in their order.
    void claim(int input, const QList<QByteArray>& keys);
    // Waits until every earlier input that claimed one of the files of `input` has finished.
    void awaitEarlier(int input);
    // The input has written all that it will.
    void finish(int input);

    // A file, by FileIdentity once written, that an input of this run wrote.
    void wrote(const QByteArray& file);
    bool written(const QByteArray& file) const;

private:
    mutable std::mutex mutex_;
    std::condition_variable finishing_;
    QHash<QByteArray, int> lastClaim_;       // the last input that claimed a file
    std::vector<std::vector<int>> earlier_;  // for each input, those that it waits for
    std::vector<char> finished_;
    QSet<QByteArray> written_;
};
