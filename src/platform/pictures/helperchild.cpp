#include "platform/pictures/helperchild.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/errors/exceptions.h"
#include "platform/files/posix.h"

extern char** environ;

HelperChild::HelperChild(const QString& program, const QStringList& arguments, int input,
                         int output, const QString& failure) {
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& argument : arguments) {
        words.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    // The child starts with every signal at its default, whatever this program ignores or
    // blocks: a crash must end it, and a full pipe must not be ignored.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int error = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        pid_ = -1;
        if (error == ENOMEM || error == EAGAIN) {
            throw EOutOfResources();
        }
        qWarning("The picture helper %s cannot be started: %s", argv[0], strerror(error));
        throw EInvalidGraphic(failure);
    }
}

HelperChild::~HelperChild() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        RetryInterrupted([&] { return ::waitpid(pid_, &status, 0); });
    }
}

std::optional<int> HelperChild::endStatus(const QDeadlineTimer& deadline) {
    // The child has closed its output, so it is ending: look again at short intervals.
    timespec pause{0, 200'000};
    for (;;) {
        int status = 0;
        const pid_t ended = RetryInterrupted([&] { return ::waitpid(pid_, &status, WNOHANG); });
        if (ended == pid_) {
            pid_ = -1;
            return status;
        }
        if (ended < 0 || deadline.hasExpired()) {
            return std::nullopt;
        }
        nanosleep(&pause, nullptr);
        pause.tv_nsec = std::min<long>(pause.tv_nsec * 2, 10'000'000);
    }
}

bool HelperChild::exitsCleanly(const QDeadlineTimer& deadline) {
    const std::optional<int> status = endStatus(deadline);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

bool HelperChild::killed(const QDeadlineTimer& deadline) {
    const std::optional<int> status = endStatus(deadline);
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
}

int PollTimeout(const QDeadlineTimer& deadline) {
    return deadline.isForever() ? -1
                                : int(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX));
}

bool ReadFully(int fd, char* into, qint64 size, const QDeadlineTimer& deadline) {
    while (size > 0) {
        pollfd ready{fd, POLLIN, 0};
        const int polled =
            RetryInterrupted([&] { return ::poll(&ready, 1, PollTimeout(deadline)); });
        if (polled <= 0) {
            return false;
        }
        const ssize_t n = RetryInterrupted(
            [&] { return ::read(fd, into, size_t(std::min<qint64>(size, qint64(1) << 30))); });
        if (n <= 0) {
            return false;
        }
        into += n;
        size -= n;
    }
    return true;
}
