#include "cli/messages.h"

#include <cerrno>
#include <system_error>

QString StandardInputName() {
    return QStringLiteral("standard input");
}

QString StandardOutputName() {
    return QStringLiteral("standard output");
}

QString WroteNote(const QString& file) {
    return QStringLiteral("Wrote %1").arg(file);
}

QString CannotCreateFolderText() {
    return QStringLiteral("Cannot create folder");
}

QString SameFileText(const QString& first, const QString& second) {
    return QStringLiteral("%1 and %2 are the same file").arg(first, second);
}

QString AlreadyWrittenText(const QString& path) {
    return QStringLiteral("%1 was already written for another input").arg(path);
}

QString CannotOpenText(const QString& loaderMessage, int systemError) {
    if (systemError == 0 || systemError == ENOENT) {
        return loaderMessage;
    }
    return QStringLiteral("%1: %2").arg(
        loaderMessage, QString::fromStdString(std::system_category().message(systemError)));
}

QString UsageErrorLines(const QString& complaint) {
    return QStringLiteral(
               "penumbrix-convert: %1\n"
               "Try 'penumbrix-convert --help' for more information.\n")
        .arg(complaint);
}
