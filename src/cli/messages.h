// The converter's own words on standard error, each made here once: the names that stand for
// standard input and output in its messages, and the failures and notes of the batch. The
// usage errors are made where the command line is read (options.cpp), the --info text in
// reports.h.
#pragma once

#include <QString>

// "standard input": the file that a failure reading "-" is reported against.
QString StandardInputName();
// "standard output": where "-o -" and --info write, as named in failures.
QString StandardOutputName();

// "Wrote FILE" (--verbose), FILE as failures name it.
QString WroteNote(const QString& file);

// "Cannot create folder": the --directory that could not be made.
QString CannotCreateFolderText();

// "A and B are the same file": an output that is an input, or another output of the input.
QString SameFileText(const QString& first, const QString& second);

// "PATH was already written for another input".
QString AlreadyWrittenText(const QString& path);

// "Cannot open file FILE: REASON", the system's reason for refusing it; a file that is not
// there, or that the program refused (a folder), keeps the loader's "Cannot open file FILE".
QString CannotOpenText(const QString& loaderMessage, int systemError);

// "penumbrix-convert: COMPLAINT", then where to find help.
QString UsageErrorLines(const QString& complaint);

// A bank not written, as `failed` of its inputs failed: a bank lacking a sprite is no success.
QString BankNotWrittenText(int failed);

// "NAME is defined both by A and by B": a name clash in a bank, among its sprites (named by
// their inputs) and its table (BankTableName).
QString BankClashText(const QString& name, const QString& first, const QString& second);
QString BankTableName(const QString& table);

// "Cannot load PATH: REASON": the converter's module of whole-picture work (wholepictures.h).
QString CannotLoadModuleText(const QString& path, const QString& reason);

// The last line of a run: "Converted 3 pictures into 9 files.",
// "Converted 2 of 3 pictures into 6 files; 1 failed.", "Read 2 of 3 pictures; 1 failed.",
// naming the outputs' `folder` when there is one ("into 9 files in gfx.") and counting the
// pictures without pixels ("; 1 empty picture").
QString SummaryLine(bool info, int succeeded, int failed, int filesWritten, int empty = 0,
                    const QString& folder = QString());
