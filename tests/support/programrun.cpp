#include "programrun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

extern char** environ;

namespace {

qint64 NowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString ProgramPath(const QString& program) {
    if (program.isEmpty()) {
        return ConverterPath();
    }
    return program.contains('/') ? program : QStandardPaths::findExecutable(program);
}

// The test's environment with the launch's additions, made before the fork: the child may
// only make the calls that are safe between fork and exec.
QByteArrayList EnvironmentOf(const Launch& launch) {
    std::vector<std::pair<QByteArray, QByteArray>> added = launch.environment;
    if (!launch.preload.isEmpty()) {
        added.emplace_back("LD_PRELOAD", launch.preload);
        // The sanitizer runtime then is not the first library; that is harmless here.
        added.emplace_back("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    }
    QByteArrayList entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('='));
        if (std::none_of(added.begin(), added.end(),
                         [&](const auto& a) { return a.first == name; })) {
            entries << entry;
        }
    }
    for (const auto& [name, value] : added) {
        entries << name + '=' + value;
    }
    return entries;
}

std::vector<char*> Pointers(QByteArrayList& strings) {
    std::vector<char*> pointers;
    for (QByteArray& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Writes without the SIGPIPE of a program that no longer reads: the signal is held back and
// taken away again, so that the test goes on and learns of it from EPIPE.
ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t size) {
    sigset_t pipeSignal;
    sigset_t old;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EPIPE) {
        const timespec none{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
        errno = EPIPE;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return n;
}

void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

QString ConverterPath() {
    return QStringLiteral(PENUMBRIX_CONVERT);
}

QByteArrayList Encoded(const QStringList& arguments) {
    QByteArrayList encoded;
    for (const QString& a : arguments) {
        encoded << QFile::encodeName(a);
    }
    return encoded;
}

Running::Running(const Launch& launch)
    : input_(launch.input.value_or(QByteArray())),
      deadline_(NowMilliseconds() + qint64(launch.timeoutSeconds) * 1000) {
    const QString path = ProgramPath(launch.program);
    // Opened here, run by descriptor in the child: a child that has given up root may not be
    // allowed to reach the program's folder (a clone under /root), only the file.
    const int program =
        path.isEmpty() ? -1 : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    finished_ = true;
    if (program < 0) {
        return;  // not started
    }
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) {
        ADD_FAILURE() << "no pipes";
        ::close(program);
        return;
    }
    QByteArrayList arguments =
        QByteArrayList{QFile::encodeName(launch.program.isEmpty() ? path : launch.program)} +
        launch.arguments;
    QByteArrayList environment = EnvironmentOf(launch);
    const std::vector<char*> argv = Pointers(arguments);
    const std::vector<char*> envp = Pointers(environment);
    const QByteArray folder = QFile::encodeName(launch.folder);
    const QByteArray programName = QFile::encodeName(path);
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(launch.input ? in[0] : ::open("/dev/null", O_RDONLY | O_CLOEXEC), STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            ::close(fd);
        }
        if ((!folder.isEmpty() && ::chdir(folder.constData()) != 0) ||
            (launch.prepare && !launch.prepare())) {
            ::_exit(125);
        }
        ::fexecve(program, argv.data(), envp.data());
        // A script cannot run from a descriptor closed on exec; its interpreter needs the name.
        ::execve(programName.constData(), argv.data(), envp.data());
        ::_exit(126);
    }
    outcome_.started = pid_ > 0;
    ::close(program);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    ::fcntl(in_, F_SETFL, O_NONBLOCK);
    if (input_.isEmpty()) {
        CloseFd(in_);
    }
    finished_ = pid_ < 0;
    EXPECT_TRUE(outcome_.started) << "cannot fork";
}

Running::~Running() {
    if (!finished_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    CloseFd(in_);
    CloseFd(out_);
    CloseFd(err_);
}

// One round of feeding standard input and reading the outputs; false once both outputs
// have ended or the time is up.
bool Running::pump() {
    if (out_ < 0 && err_ < 0) {
        return false;
    }
    const qint64 left = deadline_ - NowMilliseconds();
    if (left <= 0) {
        return false;
    }
    pollfd fds[3] = {{in_, POLLOUT, 0}, {out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(fds, 3, int(std::min<qint64>(left, 1000))) <= 0) {
        return true;
    }
    if (fds[0].revents != 0) {
        const ssize_t n =
            WriteWithoutSigpipe(in_, input_.constData() + written_, input_.size() - written_);
        written_ += n > 0 ? n : 0;
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written_ == input_.size()) {
            CloseFd(in_);
        }
    }
    for (auto [fd, into] : {std::pair{&out_, &outcome_.out}, std::pair{&err_, &outcome_.err}}) {
        const int index = fd == &out_ ? 1 : 2;
        if (fds[index].revents != 0) {
            char buffer[65536];
            const ssize_t n = ::read(*fd, buffer, sizeof buffer);
            if (n > 0) {
                into->append(buffer, n);
            } else if (n == 0 || errno != EINTR) {
                CloseFd(*fd);
            }
        }
    }
    return true;
}

bool Running::awaitError(const QByteArray& text) {
    while (!outcome_.err.contains(text)) {
        if (!pump()) {
            return outcome_.err.contains(text);
        }
    }
    return true;
}

void Running::signal(int number) const {
    ::kill(pid_, number);
}

Outcome Running::finish() {
    if (finished_) {
        return outcome_;
    }
    while (pump()) {
    }
    if (out_ >= 0 || err_ >= 0) {
        ADD_FAILURE() << "the program did not end in its time; killed";
        ::kill(pid_, SIGKILL);
    }
    CloseFd(in_);
    int status = 0;
    rusage usage{};
    while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    finished_ = true;
    outcome_.status = status;
    outcome_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome_.peakKilobytes = usage.ru_maxrss;
    return outcome_;
}

Outcome RunProgram(const Launch& launch) {
    return Running(launch).finish();
}
