// The few things that every call of the system here does the same way: a descriptor closed by
// its owner, a call that a signal interrupted made again, and a write carried on to its last
// byte, and a read carried on to the file's end. RetryInterrupted, WriteAll and WriteAllAt may
// be called in a signal handler.
#pragma once

#include <unistd.h>

#include <QtGlobal>
#include <cerrno>
#include <utility>

// Makes the system call again while a signal interrupts it, and gives its last result
// (negative with errno set when it failed).
template <typename Call>
auto RetryInterrupted(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// A descriptor, closed with its owner unless it was released.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        close();
        fd_ = other.release();
        return *this;
    }
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // Hands the descriptor over to the caller, who closes it.
    int release() { return std::exchange(fd_, -1); }
    // Closes it now and gives what close gave: 0, or -1 with errno set. Linux releases the
    // descriptor even when close fails, so it is never closed again.
    int close() { return fd_ < 0 ? 0 : ::close(release()); }

private:
    int fd_;
};

// Writes all `size` bytes at the descriptor's position, making interrupted and short writes
// again for the rest. Gives 0 once every byte is written, else the error number of the write
// that failed; a write that stores nothing, as on a full disk, counts as ENOSPC.
int WriteAll(int fd, const char* data, qint64 size);

// As WriteAll, at `offset` from the file's start; the descriptor's position stays.
int WriteAllAt(int fd, qint64 offset, const char* data, qint64 size);

// Reads `size` bytes at `offset` from the file's start, making interrupted and short reads again
// for the rest; the descriptor's position stays. Gives how many it read, fewer only where the
// file ends, or -1 with errno set.
qint64 ReadAllAt(int fd, qint64 offset, char* data, qint64 size);
