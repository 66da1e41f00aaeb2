#include "cli/console.h"

#include <unistd.h>

#include <cstdio>

#include "platform/exceptions.h"
#include "platform/ioerror.h"

namespace {

void WriteStandardError(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, bytes.size(), stderr);
}

}  // namespace

void Console::progress(int number, int total, const QString& name) {
    if (!showProgress_) {
        return;
    }
    // Back to the line's start, then the text, then erase what a longer line left behind.
    WriteStandardError(QStringLiteral("\r[%1/%2] %3\x1b[K").arg(number).arg(total).arg(name));
    progressShown_ = true;
}

void Console::failure(const QString& file, const QString& message) {
    const QString text = WithFullStop(message);
    note(text.isEmpty() ? QStringLiteral("penumbrix-convert: %1").arg(file)
                        : QStringLiteral("penumbrix-convert: %1: %2").arg(file, text));
}

void Console::note(const QString& line) {
    clearProgress();
    WriteStandardError(line + QLatin1Char('\n'));
}

void Console::clearProgress() {
    if (progressShown_) {
        WriteStandardError(QStringLiteral("\r\x1b[K"));
        progressShown_ = false;
    }
}

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

void WriteStandardOutput(QByteArrayView data) {
    const std::size_t written = std::fwrite(data.data(), 1, data.size(), stdout);
    if (written != static_cast<std::size_t>(data.size()) || std::fflush(stdout) != 0) {
        throw EInOutError(kDiskFullCode);
    }
}
