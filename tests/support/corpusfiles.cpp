#include "corpusfiles.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

QStringList FilesUnder(const QString& dir, const QStringList& nameFilters) {
    QStringList files;
    QDirIterator it(dir, nameFilters, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    files.sort();
    return files;
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}
