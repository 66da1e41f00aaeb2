// File output with the I/O check: every failed operation raises EInOutError with its code.
// A file is written beside its target and moved over it only when complete, so a failed
// save never costs the user the file that was there.
#pragma once

#include <QString>
#include <memory>

class OutputFile {
public:
    // Creates the file for output (EInOutError when it cannot be created). An existing target
    // must be writable; a symbolic link has the file it points to replaced, keeping that file's
    // permission bits. Where no new file can be made in the target's folder, and for targets
    // that are not plain files (devices, pipes), the target itself is emptied and written.
    explicit OutputFile(const QString& path);
    // An output file that was not closed is discarded: the target stays as it was (a target
    // written in place keeps what was written).
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes all of the bytes (EInOutError on failure; code 101 for a short write).
    void write(const char* data, qsizetype size);
    // Flushes to disk, closes and puts the file in place of its target (EInOutError on failure).
    void close();

private:
    struct State;
    std::unique_ptr<State> state_;
};
