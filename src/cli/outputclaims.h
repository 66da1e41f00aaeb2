// Which input of a batch writes which file, so that outputs are checked as in a run of one
// input after another while several inputs are converted at once. Each input claims the files
// that it plans to write, in the order of the arguments, before its work starts, and then
// waits until every earlier input that claimed one of the same files has finished: what those
// wrote is then final, and "already written for another input" is decided on that, as in a
// run one by one. Inputs whose files are all their own never wait for each other.
//
// Names can hide that two outputs are one file (a folder mounted twice, a file system that
// ignores case): each file is also checked as it takes its place, by the file really there,
// and the one of the earlier input is kept.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/files/fileservices.h"

class OutputClaims {
public:
    // `tellLoss` says that an input failed because a file it wrote was taken by an earlier
    // one, named by `path` as that input named it; it is called with the claims locked, only
    // for an input that has not raised for it itself.
    using LossTeller = std::function<void(int input, const QString& path)>;

    explicit OutputClaims(int inputs, LossTeller tellLoss = {})
        : earlier_(inputs), finished_(inputs), losses_(inputs), tellLoss_(std::move(tellLoss)) {}

    // Input `input` will write the files named by `keys` (FilePlace and FileIdentity of each:
    // a name may reach an existing file by a hard link, and the file may be made or replaced
    // meanwhile). Called for the inputs in their order.
    void claim(int input, const QList<QByteArray>& keys);
    // Waits until every earlier input that claimed one of the files of `input` has finished.
    void awaitEarlier(int input);
    // The input has written all that it will.
    void finish(int input);

    // A file, by FileIdentity once written, that input `input` wrote as `path`.
    void wrote(int input, const QString& path, const QByteArray& file);
    bool written(const QByteArray& file) const;

    // Puts a file of `input` in place, as a FilePlacing, `path` as the input names it. Raises
    // "already written for another input" when the file there was written by an earlier input,
    // or by a later one while being written over in place, and for an input that has lost a
    // file. A file that a later input put there is taken from it, as one at a time that input
    // would have been refused: it fails, and its file counts as not written.
    void place(int input, const QString& path, const FileInPlacing& file);
    // How many of its files the input lost to earlier ones.
    int filesLost(int input) const;

private:
    struct Writer {
        int input;
        QString path;
    };
    struct Loss {
        int files = 0;
        QString path;  // the first
        bool told = false;
    };
    void lose(int input, const QString& path);

    mutable std::mutex mutex_;
    std::condition_variable finishing_;
    QHash<QByteArray, int> lastClaim_;       // the last input that claimed a file
    std::vector<std::vector<int>> earlier_;  // for each input, those that it waits for
    std::vector<char> finished_;
    QHash<QByteArray, Writer> written_;
    std::vector<Loss> losses_;
    LossTeller tellLoss_;
};
