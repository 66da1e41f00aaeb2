// The error family: every failure the program reports is one of these, carrying the
// message the user sees (worded in messages.h). Commands raise them; one top-level report
// shows them.
#pragma once

#include <QString>
#include <exception>
#include <string>
#include <utility>

#include "platform/errors/messages.h"

class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};

// Ends a command silently: the error report shows nothing for it.
class EAbort : public Exception {
public:
    using Exception::Exception;
};

// A failed file operation, with its error code (Windows numbering; 101 for a short write).
class EInOutError : public Exception {
public:
    explicit EInOutError(int code);
    int code() const { return code_; }
    // The code's own message, or Message::OtherInOutError with the code.
    static QString messageFor(int code);

private:
    int code_;
};

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

class EStreamError : public Exception {
public:
    using Exception::Exception;
};

// A file that could not be opened, with the system's error number when the system refused it
// (0 when the program did: a folder, a device).
class EFOpenError : public EStreamError {
public:
    explicit EFOpenError(QString message, int systemError = 0)
        : EStreamError(std::move(message)), systemError_(systemError) {}
    int systemError() const { return systemError_; }

private:
    int systemError_;
};

class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

class EOutOfResources : public Exception {
public:
    EOutOfResources() : Exception(MessageText(Message::OutOfResources)) {}
    using Exception::Exception;
};

// The message as the error report shows it: "." appended when the last character's code,
// as an unsigned byte, is above 46 (the full stop's); an empty message stays empty.
QString WithFullStop(const QString& message);
