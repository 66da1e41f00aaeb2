#include "platform/files/posix.h"

#include <algorithm>

namespace {

// The most bytes handed to one write (Linux moves a little under 2 GiB a call).
constexpr qint64 kMaxWrite = qint64(1) << 30;

// The one write loop: `write(bytes, count, done)` writes some of the `count` bytes that come
// after the first `done`, and gives how many or -1.
template <typename Write>
int WriteEach(const char* data, qint64 size, Write write) {
    for (qint64 done = 0; done < size;) {
        const ssize_t n = RetryInterrupted(
            [&] { return write(data + done, size_t(std::min(size - done, kMaxWrite)), done); });
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return ENOSPC;
        }
        done += n;
    }
    return 0;
}

}  // namespace

int WriteAll(int fd, const char* data, qint64 size) {
    return WriteEach(data, size, [fd](const char* bytes, size_t count, qint64) {
        return ::write(fd, bytes, count);
    });
}

int WriteAllAt(int fd, qint64 offset, const char* data, qint64 size) {
    return WriteEach(data, size, [fd, offset](const char* bytes, size_t count, qint64 done) {
        return ::pwrite(fd, bytes, count, off_t(offset + done));
    });
}

qint64 ReadAllAt(int fd, qint64 offset, char* data, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = RetryInterrupted(
            [&] { return ::pread(fd, data + done, size_t(size - done), off_t(offset + done)); });
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    return done;
}
