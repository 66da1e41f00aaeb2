// File output with the I/O check: every failed operation raises EInOutError with its code.
// A file is written beside its target and moved over it only when complete, so a failed
// save never costs the user the file that was there.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// A file about to take its target's place. Identities are those of FileIdentityOf; for a
// target written over in place, both are the target's, and nothing is written yet.
struct FileInPlacing {
    std::function<QByteArray()> there;  // the file at the target now; empty when there is none
    QByteArray made;                    // the file that is to be there
    std::function<void()> put;          // puts it there
};

class HeldSaves;

// How a save ends. `decide`, when given, decides whether the file may take its target's place:
// it calls `put`, or raises to leave the target as it was. `held`, when given, takes the last
// steps of a new file's save (its flush, its placing and its folder's flush) from close(), to
// take them for many files at once; a failure there is told as the file `name` of `owner`.
struct FilePlacing {
    std::function<void(const FileInPlacing&)> decide = {};
    HeldSaves* held = nullptr;
    int owner = 0;
    QString name = {};
};

class OutputFile {
public:
    // Creates the file for output (EInOutError when it cannot be created). An existing target
    // must be writable; a symbolic link has the file it points to replaced, keeping that file's
    // owner and permission bits. A name for one of the program's own open descriptors
    // (/dev/stdout, /dev/fd/N, /proc/self/fd/N) writes to that descriptor as it stands, and
    // devices and pipes take the bytes as they come. Where no new file can be made in the
    // target's folder, the target's own bytes are written over, the old ones kept in memory
    // until the save is complete: EOutOfResources when they are more than `keepLimit` bytes.
    // `placing`, when given, decides whether the file may take its target's place (devices
    // and descriptors are not asked).
    OutputFile(const QString& path, qint64 keepLimit, FilePlacing placing = {});
    // An output file that was not closed is discarded: the target stays as it was (what went
    // to a device or descriptor stays there).
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes all of the bytes (EInOutError on failure; code 101 for a short write).
    void write(const char* data, qsizetype size);
    // Whether writeAt may be used: true for a file that is replaced or written over, false for
    // a device, a pipe or an open descriptor, which take the bytes only as they come.
    bool writesAt() const;
    // Writes all of the bytes at `offset` from the file's start, leaving the position alone
    // (EInOutError as write). Offsets not yet written read as zero bytes.
    void writeAt(qint64 offset, const char* data, qsizetype size);
    // Starts writing what was written so far to disk without waiting for it, so that several
    // files about to be closed go to disk together (nothing for a device or descriptor).
    void startWriteback();
    // Flushes to disk, closes and puts the file in place of its target, then flushes the
    // target's folder, so that after a crash the target is the old file or the new one
    // (EInOutError on failure). A new file whose placing is held starts its writeback and goes
    // to the HeldSaves instead, which end its save.
    void close();

private:
    friend class HeldSaves;
    struct State;
    std::unique_ptr<State> state_;
};

// Writes all of `bytes` as the file `path` by the safe replacement (OutputFile), at once.
void WriteWholeFile(const QString& path, QByteArrayView bytes, qint64 keepLimit,
                    const FilePlacing& placing = {});

// New files whose saves end together: each was written and its writeback started when it was
// closed; finish() waits for all of that writeback, flushes each file, puts each in its
// target's place and flushes each folder once. One journal commit then takes a whole batch of
// files rather than one commit each. Until then each file is an unfinished save, and its
// target is as it was. Files still held when this goes are discarded.
class HeldSaves {
public:
    struct Failure {
        int owner;
        // The file as its owner names it, where its flush failed; empty where its placing or
        // its folder's flush failed, which concern the owner.
        QString file;
        QString message;
        bool lost;  // the file is not in its target's place
    };

    HeldSaves();
    ~HeldSaves();
    HeldSaves(const HeldSaves&) = delete;
    HeldSaves& operator=(const HeldSaves&) = delete;

    int size() const { return int(files_.size()); }
    // Holds the files that `other` held, after its own.
    void take(HeldSaves& other);
    // Ends every held save; gives those that failed, and each owner of a folder whose flush
    // failed, once, with the error's message.
    std::vector<Failure> finish();

private:
    friend class OutputFile;
    std::vector<std::unique_ptr<OutputFile::State>> files_;
};

// Creates the folder with its missing parents, the name's bytes as they are; false when it
// cannot be made or a file of that name is in the way.
bool MakeFolders(const QString& path);
