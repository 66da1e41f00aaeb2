// Interrupted saves leave nothing behind: while a new file is being written beside its
// target, its name is held where a signal handler can reach it, and the handler removes the
// file before the program ends with the signal.
#pragma once

#include <QByteArray>
#include <functional>
#include <initializer_list>

// Handles each of the signal `numbers` (SIGINT, SIGTERM, SIGHUP): remove the unfinished files, then
// end as the signal ends a program. A signal that the program was started ignoring stays ignored.
void RemoveUnfinishedFilesOn(std::initializer_list<int> numbers);

// A file that the handlers remove until it is released. Holds the name in storage had
// beforehand, so the handler needs no memory; with more unfinished files at once than it
// has room for, the extra ones are not removed.
class UnfinishedFile {
public:
    UnfinishedFile() = default;
    ~UnfinishedFile() { release(); }
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;

    // Calls `create`, which makes the file and gives its descriptor, or -1; the signals wait
    // until the name is held, so that no file is made that a handler would not remove.
    int track(const QByteArray& path, const std::function<int()>& create);
    // The file has its final name, or is gone: no handler touches it any more.
    void release();

private:
    void hold(const QByteArray& path);

    int slot_ = -1;
};
