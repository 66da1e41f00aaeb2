#include "cli/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/errors/exceptions.h"
#include "platform/files/filenames.h"
#include "platform/files/ioerror.h"

void Console::progress(int number, int total, const QString& name) {
    if (!showProgress_) {
        return;
    }
    // Back to the line's start, then the text, then erase what a longer line left behind.
    write(QStringLiteral("\r[%1/%2] %3\x1b[K").arg(number).arg(total).arg(name));
    progressShown_ = true;
}

void Console::failure(const QString& file, const QString& message) {
    note(FailureLine(file, message));
}

void Console::note(const QString& line) {
    clearProgress();
    write(line + QLatin1Char('\n'));
}

void Console::write(const QString& text) {
    // File names go out as the bytes they were given as.
    const QByteArray bytes = EncodeFileName(text);
    std::fwrite(bytes.constData(), 1, bytes.size(), stream_);
}

void Console::clearProgress() {
    if (progressShown_) {
        write(QStringLiteral("\r\x1b[K"));
        progressShown_ = false;
    }
}

QString FailureLine(const QString& file, const QString& message) {
    const QString text = WithFullStop(message);
    return text.isEmpty() ? QStringLiteral("penumbrix-convert: %1").arg(file)
                          : QStringLiteral("penumbrix-convert: %1: %2").arg(file, text);
}

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

void WriteStandardOutput(QByteArrayView data) {
    errno = 0;
    // An empty view may have no data at all, which fwrite must not be given.
    const std::size_t written =
        data.isEmpty() ? 0 : std::fwrite(data.data(), 1, data.size(), stdout);
    if (written != static_cast<std::size_t>(data.size()) || std::fflush(stdout) != 0) {
        // The system's reason where it gave one; a short write without one is a full disk.
        if (errno != 0) {
            RaiseInOutError(errno);
        }
        throw EInOutError(kDiskFullCode);
    }
}

void KeepStandardDescriptorsTaken() {
    // A closed one stays unusable: a file opened later must not take its number and receive
    // what was meant for it. Reading and writing it fail, as they would have.
    const int unusable[] = {O_WRONLY, O_RDONLY, O_RDONLY};
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // The numbers below it are taken by now, so the open takes this one.
            [[maybe_unused]] const int opened = ::open("/dev/null", unusable[fd]);
        }
    }
}
