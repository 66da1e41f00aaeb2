// The files of the test corpora, found and read for tests that sweep them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The files below `dir`, in all its subfolders, whose names match one of `nameFilters`
// (every file when none), sorted by path.
QStringList FilesUnder(const QString& dir, const QStringList& nameFilters = {});

// The whole file; a file that cannot be read fails the test.
QByteArray Contents(const QString& path);
