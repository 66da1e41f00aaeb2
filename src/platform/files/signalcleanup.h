// Interrupted saves leave nothing behind: while a new file is being written beside its
// target, its name is held where a signal handler can reach it, and the handler removes the
// file before the program ends with the signal. A target written over in place gets its old
// bytes back the same way.
#pragma once

#include <QByteArray>
#include <functional>
#include <initializer_list>

// Handles each of the signal `numbers` (SIGINT, SIGTERM, SIGHUP): undo the unfinished saves,
// then end as the signal ends a program. A signal that the program was started ignoring stays
// ignored.
void RemoveUnfinishedFilesOn(std::initializer_list<int> numbers);

// Puts `size` old bytes back over the start of the file open as `fd` and cuts it to their
// length: best effort, with calls that a signal handler may make.
void PutBack(int fd, const char* old, qint64 size);

// Makes room for `count` unfinished saves at once (there is room for 4 from the start), for a
// program that saves in several threads.
void MakeRoomForUnfinishedFiles(int count);

struct UnfinishedFileSlot;

// A save that the handlers undo until it is released: a new file removed, or a file written
// over in place given its old bytes back. Holds what the handler needs in storage had
// beforehand, so the handler needs no memory; with more unfinished saves at once than it has
// room for, the extra ones are not undone. Saves may run in several threads: a thread that
// begins one while a signal ends the program waits there for the end.
class UnfinishedFile {
public:
    UnfinishedFile() = default;
    ~UnfinishedFile() { release(); }
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;

    // Calls `create`, which makes the file and gives its descriptor, or -1; the signals wait
    // until the name is held, so that no file is made that a handler would not remove.
    int track(const QByteArray& path, const std::function<int()>& create);
    // The file open as `fd` is being written over; `old` holds its bytes before, and must stay
    // unchanged and alive until release.
    void trackOverwrite(int fd, const QByteArray& old);
    // The save is complete, or undone: no handler touches it any more.
    void release();

private:
    UnfinishedFileSlot* slot_ = nullptr;
};
