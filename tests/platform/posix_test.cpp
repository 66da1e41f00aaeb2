// The one way of calling the system: whole writes through signals and short writes, the
// error of the write that failed, and descriptors closed exactly once by their owner.
#include "platform/files/posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/time.h>

#include <QByteArray>
#include <atomic>
#include <thread>

namespace {

std::atomic<int> interruptions{0};

extern "C" void CountInterruption(int) {
    interruptions.fetch_add(1);
}

bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(Posix, WriteAllCarriesOnThroughSignalsAndShortWrites) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    Descriptor in(ends[0]);
    Descriptor out(ends[1]);
    QByteArray bytes(8 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bytes[i] = char(i * 7 + i / 251);
    }

    // A signal without SA_RESTART, often: a write blocked on the full pipe ends early, with
    // part of its bytes or with EINTR. Only this thread takes it, not the reader.
    struct sigaction action {};
    action.sa_handler = CountInterruption;
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGALRM, &action, &old), 0);
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &alarm, nullptr), 0);
    QByteArray received;
    std::thread reader([&] {
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(in.get(), chunk, sizeof chunk)) > 0) {
            received.append(chunk, n);
        }
    });
    ASSERT_EQ(::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr), 0);
    const itimerval often{{0, 100}, {0, 100}};
    ::setitimer(ITIMER_REAL, &often, nullptr);
    const int result = WriteAll(out.get(), bytes.constData(), bytes.size());
    const itimerval stop{};
    ::setitimer(ITIMER_REAL, &stop, nullptr);
    out.close();
    reader.join();
    ::sigaction(SIGALRM, &old, nullptr);

    EXPECT_EQ(result, 0);
    EXPECT_GT(interruptions.load(), 0);
    EXPECT_TRUE(received == bytes) << received.size() << " of " << bytes.size() << " bytes";
}

TEST(Posix, WriteAllGivesTheErrorOfTheWriteThatFailed) {
    const struct {
        const char* file;
        int flags;
        int error;
    } cases[] = {
        {"/dev/full", O_WRONLY, ENOSPC},
        {"/dev/null", O_RDONLY, EBADF},
    };
    for (const auto& c : cases) {
        const Descriptor fd(::open(c.file, c.flags | O_CLOEXEC));
        ASSERT_TRUE(fd.isOpen()) << c.file;
        EXPECT_EQ(WriteAll(fd.get(), "bytes", 5), c.error) << c.file;
        EXPECT_EQ(WriteAllAt(fd.get(), 3, "bytes", 5), c.flags == O_RDONLY ? EBADF : ENOSPC)
            << c.file;
    }
}

TEST(Posix, WriteAllAtWritesAtItsOffsetAndLeavesThePosition) {
    const Descriptor fd(::memfd_create("posix-test", MFD_CLOEXEC));
    ASSERT_TRUE(fd.isOpen());
    ASSERT_EQ(WriteAll(fd.get(), "head", 4), 0);
    ASSERT_EQ(WriteAllAt(fd.get(), 10, "tail", 4), 0);
    EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 4);
    char file[15] = {};
    ASSERT_EQ(::pread(fd.get(), file, sizeof file, 0), 14);
    EXPECT_EQ(QByteArray(file, 14), QByteArray("head\0\0\0\0\0\0tail", 14));
}

TEST(Posix, DescriptorIsClosedOnceByItsLastOwner) {
    int fd;
    {
        const Descriptor owner(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        fd = owner.get();
        ASSERT_TRUE(IsOpen(fd));
    }
    EXPECT_FALSE(IsOpen(fd));

    {
        Descriptor owner(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        fd = owner.release();
    }
    EXPECT_TRUE(IsOpen(fd));
    ::close(fd);

    Descriptor first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    fd = first.get();
    Descriptor second(std::move(first));
    EXPECT_FALSE(first.isOpen());
    EXPECT_EQ(second.get(), fd);
    Descriptor third(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int replaced = third.get();
    third = std::move(second);
    EXPECT_FALSE(IsOpen(replaced));
    EXPECT_EQ(third.get(), fd);
    EXPECT_EQ(third.close(), 0);
    EXPECT_FALSE(IsOpen(fd));
    EXPECT_EQ(third.close(), 0);  // nothing left to close
}

}  // namespace
