// File output with the I/O check: every failed operation raises EInOutError with its code.
// A file is written beside its target and moved over it only when complete, so a failed
// save never costs the user the file that was there.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

// A file about to take its target's place. Identities are those of FileIdentityOf; for a
// target written over in place, both are the target's, and nothing is written yet.
struct FileInPlacing {
    std::function<QByteArray()> there;  // the file at the target now; empty when there is none
    QByteArray made;                    // the file that is to be there
    std::function<void()> put;          // puts it there
    // The folder whose entry `put` changes (empty for a target written over in place), and a
    // call that takes its flush over from the save: the taker flushes the folder (a
    // FolderFlushes) before it tells the file saved.
    QByteArray folder = {};
    std::function<void()> takeFolderFlush = [] {};
};
// Decides whether a file may take its target's place: calls `put`, or raises to leave the
// target as it was.
using FilePlacing = std::function<void(const FileInPlacing&)>;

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
    // (EInOutError on failure).
    void close();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Writes all of `bytes` as the file `path` by the safe replacement (OutputFile), at once.
void WriteWholeFile(const QString& path, QByteArrayView bytes, qint64 keepLimit,
                    const FilePlacing& placing = {});

// Folders whose flushes were taken from saves (FileInPlacing::takeFolderFlush), flushed at
// once: a batch of files put in one folder costs one flush of it, not one for each file.
class FolderFlushes {
public:
    // The folder is to be flushed; `owner` (an input, say) is told if that fails.
    void add(const QByteArray& folder, int owner);
    // Flushes each folder once and forgets them all; gives the owners of those that failed,
    // each once, with the error's message.
    std::vector<std::pair<int, QString>> flush();

private:
    std::map<QByteArray, std::set<int>> owners_;
};

// Creates the folder with its missing parents, the name's bytes as they are; false when it
// cannot be made or a file of that name is in the way.
bool MakeFolders(const QString& path);
