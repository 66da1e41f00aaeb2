// Interrupted saves leave nothing behind: while a new file is being written beside its
// target, its name is held where the thread that takes the signals can reach it, and that
// thread removes the file before the program ends with the signal. A target written over in
// place gets its old bytes back the same way, whole: the threads that save are stopped
// between two changes of their files first.
#pragma once

#include <QByteArray>
#include <functional>
#include <initializer_list>

// Handles each of the signal `numbers` (SIGINT, SIGTERM, SIGHUP): undo the unfinished saves,
// then end as the signal ends a program. A signal that the program was started ignoring stays
// ignored. Call it before any other thread starts: the signals are blocked in the calling
// thread and those it starts, and taken by a thread of their own.
void RemoveUnfinishedFilesOn(std::initializer_list<int> numbers);

// Puts `size` old bytes back over the start of the file open as `fd` and cuts it to their
// length: best effort.
void PutBack(int fd, const char* old, qint64 size);

// Makes room for `count` unfinished saves at once (there is room for 4 from the start), for a
// program that saves in several threads.
void MakeRoomForUnfinishedFiles(int count);

struct UnfinishedFileSlot;

// A save that a signal undoes until it is released: a new file removed, or a file written
// over in place given its old bytes back. Holds what the undo needs in storage had
// beforehand; with more unfinished saves at once than there is room for, the extra ones are
// not undone. Saves may run in several threads: a thread that begins one, or changes its file,
// while a signal ends the program waits there for the end.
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
    // The save is complete, or undone: no signal touches it any more. Once a signal has taken
    // it, waits for the end instead, the file being the undo's.
    void release();

    // While one lives, the file is being changed (written, cut, renamed into place) and its
    // undo waits; made once a signal is ending the program, it waits for the end instead.
    class [[nodiscard]] Change {
    public:
        explicit Change(UnfinishedFileSlot* slot);
        ~Change() { release(); }
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;

    private:
        void release();
        UnfinishedFileSlot* slot_;
    };
    Change change() const { return Change(slot_); }

private:
    UnfinishedFileSlot* slot_ = nullptr;
};
