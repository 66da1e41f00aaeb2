// A child process of the picture helper (penumbrix-metafile), started with every signal at its
// default, and the reads of its answers, each bounded by a deadline.
#pragma once

#include <sys/types.h>

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <optional>

// A started child. Unless it has been seen to end, it is killed and reaped with its owner,
// so that no child outlives its owner and none is left behind unreaped.
class HelperChild {
public:
    // Starts `program` with `input` and `output` as its standard input and output. Raises
    // EOutOfResources when the system has no room for a process, EInvalidGraphic with the
    // text `failure` when the program cannot be started.
    HelperChild(const QString& program, const QStringList& arguments, int input, int output,
                const QString& failure);
    ~HelperChild();
    HelperChild(const HelperChild&) = delete;
    HelperChild& operator=(const HelperChild&) = delete;

    // Whether the child exits with status 0 before the deadline.
    bool exitsCleanly(const QDeadlineTimer& deadline);

    // Whether the child, which has closed its output, ends by SIGKILL before the deadline: sent
    // by the system (the memory control group), as this program sends it only on its way out.
    bool killed(const QDeadlineTimer& deadline);

private:
    // The status the child ends with before the deadline; nothing when it has not ended.
    std::optional<int> endStatus(const QDeadlineTimer& deadline);

    pid_t pid_ = -1;
};

// The deadline as poll takes it: -1 for none.
int PollTimeout(const QDeadlineTimer& deadline);

// Reads exactly `size` bytes, unless the output ends or the deadline passes first.
bool ReadFully(int fd, char* into, qint64 size, const QDeadlineTimer& deadline);
