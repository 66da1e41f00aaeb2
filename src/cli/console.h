// What penumbrix-convert tells its user. Failures, the progress line and the summary go to
// standard error, so that standard output carries only data: --info figures or "-o -" bytes.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdio>

class Console {
public:
    // The progress line shows only when `showProgress`; it is meant for a person at a
    // terminal, never for a log. `stream` is standard error but in tests.
    explicit Console(bool showProgress, std::FILE* stream = stderr)
        : showProgress_(showProgress), stream_(stream) {}

    // "[12/340] name.bmp", written over the previous progress line.
    void progress(int number, int total, const QString& name);
    // "penumbrix-convert: FILE: MESSAGE", the message with the full-stop rule applied.
    void failure(const QString& file, const QString& message);
    // A line of its own on standard error, after any progress line.
    void note(const QString& line);

private:
    void clearProgress();
    void write(const QString& text);

    bool showProgress_;
    std::FILE* stream_;
    bool progressShown_ = false;
};

// "penumbrix-convert: FILE: MESSAGE", the message with the full-stop rule applied.
QString FailureLine(const QString& file, const QString& message);

// True when standard error is a terminal.
bool StandardErrorIsTerminal();

// Writes `data` to standard output unchanged; EInOutError with the system's reason (code 101
// for a full disk or a short write) when not all of it could be written.
void WriteStandardOutput(QByteArrayView data);

// Gives standard input, output and error that were closed at start an unusable stand-in.
void KeepStandardDescriptorsTaken();
