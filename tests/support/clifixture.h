// A temporary folder to run penumbrix-convert in, as a separate process, the way a build
// pipeline runs it.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "programrun.h"

class Cli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString folder() const { return dir_.path(); }
    QString path(const QString& name) const { return dir_.filePath(name); }

    QString writeBmp(const QString& name, const QImage& image) const {
        QDir().mkpath(QFileInfo(path(name)).path());
        EXPECT_TRUE(image.save(path(name), "BMP"));
        return path(name);
    }

    QString writeFile(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }

    QByteArray read(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QStringList files() const {
        QStringList names;
        for (const QFileInfo& info :
             QDir(dir_.path()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
            names << info.fileName();
        }
        return names;
    }

    // Runs penumbrix-convert in the temporary folder, `input` on its standard input.
    Outcome run(const QStringList& arguments, const QByteArray& input = QByteArray()) const {
        const Outcome outcome =
            RunProgram({.arguments = Encoded(arguments), .input = input, .folder = folder()});
        EXPECT_EQ(outcome.signal, 0);
        return outcome;
    }

private:
    QTemporaryDir dir_;
};
