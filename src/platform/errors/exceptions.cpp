#include "platform/errors/exceptions.h"

#include <utility>

namespace {

// The codes that have a message of their own (the Windows numbering's).
struct CodeMessage {
    int code;
    Message message;
};
constexpr CodeMessage kCodeMessages[] = {
    {2, Message::FileNotFound},
    {3, Message::InvalidFilename},
    {4, Message::TooManyOpenFiles},
    {5, Message::FileAccessDenied},
    {100, Message::ReadBeyondEndOfFile},
    {101, Message::DiskFull},  // also a write that stores fewer bytes than it was given
    {106, Message::InvalidNumericInput},
};

}  // namespace

Exception::Exception(QString message)
    : message_(std::move(message)), utf8_(message_.toStdString()) {}

EInOutError::EInOutError(int code) : Exception(messageFor(code)), code_(code) {}

QString EInOutError::messageFor(int code) {
    for (const auto& known : kCodeMessages) {
        if (known.code == code) {
            return MessageText(known.message);
        }
    }
    return MessageText(Message::OtherInOutError, code);
}

QString WithFullStop(const QString& message) {
    // The last byte of the UTF-8 text decides: every byte of a non-ASCII character is above
    // 127, so such a character gets a full stop, like any single byte above 46.
    const QByteArray bytes = message.toUtf8();
    if (!bytes.isEmpty() && static_cast<unsigned char>(bytes.back()) > 46) {
        return message + QLatin1Char('.');
    }
    return message;
}
