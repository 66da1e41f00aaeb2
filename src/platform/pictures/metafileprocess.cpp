#include "platform/pictures/metafileprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/errors/exceptions.h"
#include "platform/files/posix.h"
#include "platform/limits/memorylimit.h"
#include "platform/pictures/metafilechannel.h"

extern char** environ;

namespace {

[[noreturn]] void NotValid() {
    throw EInvalidGraphic(MessageText(Message::MetafileNotValid));
}

// The metafile as an anonymous file for the child's standard input: the child reads it at
// its own pace, and a child that dies early cannot leave the program blocked in a write or
// stopped by SIGPIPE.
Descriptor InputFile(const QByteArray& data) {
    Descriptor file(memfd_create("metafile", MFD_CLOEXEC));
    if (!file.isOpen() || WriteAll(file.get(), data.constData(), data.size()) != 0 ||
        lseek(file.get(), 0, SEEK_SET) != 0) {
        throw EOutOfResources();
    }
    return file;
}

// A started child. Unless it has been seen to end, it is killed and reaped with its owner,
// so that no child outlives a load and none is left behind unreaped.
class Child {
public:
    Child(const QString& program, const QStringList& arguments, int input, int output);
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            RetryInterrupted([&] { return ::waitpid(pid_, &status, 0); });
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Whether the child exits with status 0 before the deadline.
    bool exitsCleanly(const QDeadlineTimer& deadline);

private:
    pid_t pid_ = -1;
};

Child::Child(const QString& program, const QStringList& arguments, int input, int output) {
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
        qWarning("The metafile helper %s cannot be started: %s", argv[0], strerror(error));
        NotValid();
    }
}

bool Child::exitsCleanly(const QDeadlineTimer& deadline) {
    // The child has closed its output, so it is ending: look again at short intervals.
    timespec pause{0, 200'000};
    for (;;) {
        int status = 0;
        const pid_t ended = RetryInterrupted([&] { return ::waitpid(pid_, &status, WNOHANG); });
        if (ended == pid_) {
            pid_ = -1;
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        if (ended < 0 || deadline.hasExpired()) {
            return false;
        }
        nanosleep(&pause, nullptr);
        pause.tv_nsec = std::min<long>(pause.tv_nsec * 2, 10'000'000);
    }
}

// Reads exactly `size` bytes, unless the child's output ends or the deadline passes first.
bool ReadFully(int fd, char* into, qint64 size, const QDeadlineTimer& deadline) {
    while (size > 0) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = RetryInterrupted([&] {
            return ::poll(&ready, 1, int(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX)));
        });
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

// The picture that follows a reply of Drawn. A reply that breaks the helper's own bounds is
// no picture.
QImage ReceivePicture(int fd, const MetafileReply& reply, qint64 memoryLimit,
                      const QDeadlineTimer& deadline) {
    if (reply.width < 0 || reply.height < 0) {
        NotValid();
    }
    if (reply.width == 0 || reply.height == 0) {
        return {};  // a drawing of no size: no image, and no format
    }
    const auto format = QImage::Format(reply.format);
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
         format != QImage::Format_ARGB32_Premultiplied) ||
        !PixelsFit(reply.width, reply.height, 4, memoryLimit)) {
        NotValid();
    }
    QImage image(reply.width, reply.height, format);
    if (image.isNull()) {
        throw EOutOfResources();
    }
    if (!ReadFully(fd, reinterpret_cast<char*>(image.bits()), image.sizeInBytes(), deadline)) {
        NotValid();
    }
    return image;
}

}  // namespace

QString MetafileHelperPath() {
    static const QString path = [] {
        const QDir folder = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).dir();
        const QString name = QLatin1String(kMetafileHelperName);
        for (const QString& candidate :
             {folder.filePath(name),
              folder.filePath(QStringLiteral(PENUMBRIX_HELPER_FROM_BINDIR "/") + name)}) {
            const QFileInfo info(candidate);
            if (info.isFile() && info.isExecutable()) {
                return QDir::cleanPath(info.absoluteFilePath());
            }
        }
        return QString();
    }();
    return path;
}

QImage RenderMetafileInChild(const QByteArray& data, qint64 memoryLimit, const QString& helper,
                             MetafileChildLimits limits) {
    if (helper.isEmpty()) {
        qWarning("The metafile helper %s is missing beside the program", kMetafileHelperName);
        NotValid();
    }
    Descriptor input = InputFile(data);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw EOutOfResources();
    }
    Descriptor output(ends[0]);
    Descriptor childEnd(ends[1]);
    QStringList arguments{QString::number(memoryLimit), QString::number(limits.cpuSeconds)};
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        arguments << QLatin1String(kMetafileDrawArgument);
    }
    Child child(helper, arguments, input.get(), childEnd.get());
    input.close();
    childEnd.close();  // the output then ends when the child does

    const QDeadlineTimer deadline(qint64(limits.wallSeconds) * 1000);
    MetafileReply reply;
    if (!ReadFully(output.get(), reinterpret_cast<char*>(&reply), sizeof reply, deadline) ||
        reply.magic != MetafileReply::kMagic) {
        NotValid();
    }
    QImage image;
    if (reply.outcome == MetafileReply::Drawn) {
        image = ReceivePicture(output.get(), reply, memoryLimit, deadline);
    }
    char more = 0;
    if (ReadFully(output.get(), &more, 1, deadline) || !child.exitsCleanly(deadline)) {
        NotValid();
    }
    switch (reply.outcome) {
        case MetafileReply::Drawn:
            return image;
        case MetafileReply::OutOfResources:
            throw EOutOfResources();
        default:
            NotValid();
    }
}
