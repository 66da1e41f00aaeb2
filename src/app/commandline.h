// The window program's command line: at most one picture to open at start, and --help and
// --version, which answer on standard output without needing a display.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Answers --help (-h) or --version, whichever comes first, before "--": returns the exit code
// (0, or 1 when standard output cannot be written). Nothing to answer: nullopt, and the
// program goes on to start its window. Needs no QApplication.
std::optional<int> AnswerInfoOption(int argc, const char* const argv[]);

// What the rest of the command line asks for, once Qt has taken its own options.
struct StartArguments {
    QString file;   // the picture to open at start; empty for none
    QString error;  // why the command line is refused; empty when it is not
};

// `arguments` as QCoreApplication::arguments() gives them, the program's name first. Takes one
// file name; "--" ends the options, so that a name may begin with a dash.
StartArguments ParseStartArguments(const QStringList& arguments);

// Writes the refusal and a pointer to --help on standard error; returns the exit code, 2.
int RefuseArguments(const QString& error);
