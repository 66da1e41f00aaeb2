// A temporary folder to run penumbrix-convert in, as a separate process, the way a build
// pipeline runs it.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

struct Result {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class Cli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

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
    Result run(const QStringList& arguments, const QByteArray& input = QByteArray()) const {
        QProcess process;
        process.setWorkingDirectory(dir_.path());
        process.start(QStringLiteral(PENUMBRIX_CONVERT), arguments);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return {process.exitCode(), process.readAllStandardOutput(),
                process.readAllStandardError()};
    }

private:
    QTemporaryDir dir_;
};
