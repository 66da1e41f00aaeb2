// What Qt's image readers and the libraries under them (libjpeg, libpng, libtiff) say while a
// picture is decoded. Their lines never reach the terminal raw: a decoder collects them for the
// one picture it decodes, on its own thread, and fails the picture when they report damage.
#pragma once

#include <QStringList>

// Collects the messages that this thread emits through Qt's logging while it lives; other
// threads' messages pass as before.
class ReaderWarnings {
public:
    ReaderWarnings();
    ~ReaderWarnings();
    ReaderWarnings(const ReaderWarnings&) = delete;
    ReaderWarnings& operator=(const ReaderWarnings&) = delete;

    // Whether a line reports corrupt data or data that ended before the picture did: the
    // readers fill the rest in and still say they succeeded.
    bool reportDamage() const;

    const QStringList& lines() const { return lines_; }
    void collect(const QString& line) { lines_.append(line); }

private:
    QStringList lines_;
    ReaderWarnings* outer_;
};
