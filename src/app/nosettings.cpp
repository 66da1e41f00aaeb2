#include "app/nosettings.h"

#include <QSettings>

void KeepNoSettings() {
    // The null device is no folder: a settings file inside it can be neither read nor made, and
    // QSettings takes that as a file it may not write, quietly. Both scopes, so that no
    // system-wide defaults are read either. (Where the native format is a registry rather
    // than files, this does not reach it.)
    const QString nowhere = QStringLiteral("/dev/null");
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
            QSettings::setPath(format, scope, nowhere);
        }
    }
}
