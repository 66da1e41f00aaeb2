#include "platform/errors/exceptions.h"

#include <utility>

Exception::Exception(QString message)
    : message_(std::move(message)), utf8_(message_.toStdString()) {}

EInOutError::EInOutError(int code) : Exception(messageFor(code)), code_(code) {}

QString EInOutError::messageFor(int code) {
    switch (code) {
        case 2:
            return QStringLiteral("File not found");
        case 3:
            return QStringLiteral("Invalid filename");
        case 4:
            return QStringLiteral("Too many open files");
        case 5:
            return QStringLiteral("File access denied");
        case 100:
            return QStringLiteral("Read beyond end of file");
        case 101:
            return QStringLiteral("Disk full");
        case 106:
            return QStringLiteral("Invalid numeric input");
        default:
            return QStringLiteral("I/O error %1").arg(code);
    }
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
