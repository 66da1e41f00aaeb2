// The one way a test runs penumbrix-convert (or a tool that checks its outputs): as a separate
// process, the way a user or a build pipeline runs it, with the arguments as bytes (names need
// not be text), in a working folder, with what its standard input gives, and with what the
// child does before it becomes the program (descriptors, rights, limits, a control group).
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct Launch {
    QByteArrayList arguments;
    std::optional<QByteArray> input = std::nullopt;  // standard input; none: /dev/null
    std::function<bool()> prepare = nullptr;         // in the child, last; false: it exits with 125
    QByteArray preload = {};                         // a library preloaded into the program
    std::vector<std::pair<QByteArray, QByteArray>> environment = {};  // added to the test's
    QString folder = {};   // the working folder; none: the test's own
    QString program = {};  // none: penumbrix-convert; a name without a slash is looked up in PATH
    int timeoutSeconds = 60;
};

struct Outcome {
    bool started = false;  // false: the program was not found
    int exitCode = -1;     // -1 unless it exited
    int signal = 0;        // the signal that ended it, if one did
    int status = -1;       // as waitpid gives it
    QByteArray out;
    QByteArray err;
    long peakKilobytes = -1;  // the kernel's count of the program's largest resident size
};

// Where the build put penumbrix-convert.
QString ConverterPath();

// Command-line arguments as the program receives them.
QByteArrayList Encoded(const QStringList& arguments);

// A program started by the constructor; its outputs are read as they come, so that neither
// pipe fills however much it writes.
class Running {
public:
    explicit Running(const Launch& launch);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    // Reads until standard error holds `text`; false if the program ended first.
    bool awaitError(const QByteArray& text);
    void signal(int number) const;
    // Waits for the end; a program that outlives its time is killed and fails the test.
    Outcome finish();

private:
    bool pump();

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    QByteArray input_;
    qsizetype written_ = 0;
    qint64 deadline_ = 0;
    bool finished_ = false;
    Outcome outcome_;
};

Outcome RunProgram(const Launch& launch);
