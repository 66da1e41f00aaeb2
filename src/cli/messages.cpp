#include "cli/messages.h"

#include <cerrno>
#include <system_error>

namespace {

QString Counted(int count, const char* singular, const char* plural) {
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? singular : plural));
}

}  // namespace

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

QString BankNotWrittenText(int failed) {
    return QStringLiteral(
               "not written: %1 of its pictures failed, and a bank without them would be wrong")
        .arg(failed);
}

QString BankClashText(const QString& name, const QString& first, const QString& second) {
    return QStringLiteral(
               "the name %1 is defined both by %2 and by %3 (names are compared "
               "ignoring case): rename a file; nothing was written")
        .arg(name, first, second);
}

QString BankTableName(const QString& table) {
    return QStringLiteral("the bank's table %1").arg(table);
}

QString CannotLoadModuleText(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot load %1: %2").arg(path, reason);
}

QString SummaryLine(bool info, int succeeded, int failed, int filesWritten, int empty,
                    const QString& folder) {
    const int total = succeeded + failed;
    const QString pictures =
        failed == 0
            ? Counted(total, "picture", "pictures")
            : QStringLiteral("%1 of %2").arg(succeeded).arg(Counted(total, "picture", "pictures"));
    QString line = info ? QStringLiteral("Read %1").arg(pictures)
                        : QStringLiteral("Converted %1 into %2")
                              .arg(pictures, Counted(filesWritten, "file", "files"));
    if (!info && !folder.isEmpty()) {
        line += QStringLiteral(" in %1").arg(folder);
    }
    if (empty > 0) {
        line += QStringLiteral("; %1").arg(Counted(empty, "empty picture", "empty pictures"));
    }
    if (failed > 0) {
        line += QStringLiteral("; %1 failed").arg(failed);
    }
    return line + QLatin1Char('.');
}
