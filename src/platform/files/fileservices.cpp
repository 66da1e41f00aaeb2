#include "platform/files/fileservices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "platform/errors/exceptions.h"
#include "platform/files/filenames.h"
#include "platform/files/ioerror.h"
#include "platform/files/pathlinks.h"
#include "platform/files/posix.h"
#include "platform/files/signalcleanup.h"

namespace {

// Attempts at a free name for the new file before giving up.
constexpr int kNameAttempts = 100;

// Opens a file for output as it is, or gives -1 with errno set.
int Open(const QByteArray& path, int flags) {
    return RetryInterrupted([&] { return ::open(path.constData(), flags | O_CLOEXEC | O_NOCTTY); });
}

// The descriptor that a call gave, or raises for the call's error.
Descriptor Checked(int fd) {
    if (fd < 0) {
        RaiseInOutError(errno);
    }
    return Descriptor(fd);
}

// Creates a new file of a free name in the folder of `target` and gives its descriptor, or -1
// with errno set. Its name goes to `name`; until it is released, a signal that ends the
// program removes it.
int CreateBeside(const QByteArray& target, mode_t mode, QByteArray* name,
                 UnfinishedFile* unfinished) {
    static constexpr char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // A short name of its own rather than one derived from the target's, which may already be
    // as long as a name can be.
    const QByteArray prefix = target.left(target.lastIndexOf('/') + 1) + ".penumbrix-";
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        QByteArray candidate = prefix;
        for (int i = 0; i < 8; ++i) {
            candidate += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars) - 1)];
        }
        const int fd = unfinished->track(candidate, [&] {
            return RetryInterrupted([&] {
                return ::open(candidate.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
            });
        });
        if (fd >= 0) {
            *name = candidate;
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// Gives the new file the owner and permission bits of the file that it replaces, where the file
// system and the user's rights allow; the save goes on either way, as with a new file.
void KeepOwnerAndMode(int fd, const struct stat& old) {
    // Owner first: a change of owner may clear the set-id bits.
    [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
    [[maybe_unused]] const int moded = ::fchmod(fd, old.st_mode & 07777);
}

// Errors that say the folder takes no new file, while its files may still be written.
bool FolderRefusesNewFiles(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// The whole of a file, read from its start, or raises (EOutOfResources for more than `limit`
// bytes).
QByteArray ReadWhole(int fd, qint64 size, qint64 limit) {
    if (size > limit) {
        throw EOutOfResources();
    }
    QByteArray bytes(size, Qt::Uninitialized);
    const qint64 read = ReadAllAt(fd, 0, bytes.data(), size);
    if (read < 0) {
        RaiseInOutError(errno);
    }
    bytes.truncate(read);  // it may have shrunk meanwhile: what there is
    return bytes;
}

QByteArray IdentityOf(const struct stat& st) {
    return FileIdentityOf(st.st_dev, st.st_ino);
}

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? "/" : path.left(slash);
}

// Makes a finished rename last: the folder's entry goes to disk too. A file system that cannot
// flush folders, or a folder that cannot be read, is left to the system.
void FlushFolder(const QByteArray& folder) {
    const Descriptor fd(Open(folder, O_RDONLY | O_DIRECTORY));
    if (fd.get() >= 0 && RetryInterrupted([&] { return ::fsync(fd.get()); }) != 0 &&
        errno != EINVAL && errno != EROFS) {
        RaiseInOutError(errno);
    }
}

}  // namespace

struct OutputFile::State {
    enum class Way {
        Replace,    // a new file beside the target takes its place when complete
        Overwrite,  // the target's own bytes are written over; the old ones are kept until done
        Direct,     // a device, a pipe or an open descriptor takes the bytes as they come
    };
    Way way = Way::Direct;
    QByteArray target;  // the file that ends up holding the bytes
    QByteArray temp;    // the new file beside it until it takes the target's place
    QByteArray old;     // Overwrite: the target's bytes before, put back when the save fails
    UnfinishedFile unfinished;  // undoes the save when a signal ends the program
    FilePlacing placing;        // may refuse the file its target's place
    qint64 written = 0;
    bool done = false;
    Descriptor fd;

    // A save that did not end is discarded: the target stays as it was.
    ~State();
    // Opens the target as a plain file, new or `existing`: a new file beside it, or where its
    // folder takes none, the existing file itself to be written over, keeping at most
    // `keepLimit` of its bytes.
    void openPlain(struct stat* existing, qint64 keepLimit);
    // Every byte on disk, before the file may take the target's place.
    void flush();
    // Closes the file and puts it in the target's place; the folder is left to the caller.
    void place();
};

OutputFile::State::~State() {
    if (way == Way::Overwrite && !done && fd.isOpen()) {
        // The old bytes go back over the blocks that they had: no new space is needed.
        const UnfinishedFile::Change change = unfinished.change();
        PutBack(fd.get(), old.constData(), old.size());
        ::fsync(fd.get());
    }
    if (way == Way::Overwrite) {
        unfinished.release();  // before the old bytes and the descriptor go
    }
    fd.close();
    if (!temp.isEmpty()) {
        ::unlink(temp.constData());
    }
}

OutputFile::OutputFile(const QString& path, qint64 keepLimit, FilePlacing placing)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.placing = std::move(placing);
    const QByteArray name = EncodeFileName(path);
    if (name.isEmpty()) {
        RaiseInOutError(ENOENT);
    }
    const ResolvedOutput resolved = ResolveOutputName(name);
    s.target = resolved.path;
    if (resolved.descriptor >= 0) {
        // The name stands for a descriptor this program was given: write to it as it stands,
        // at its position or at its end, never replacing the file behind it.
        s.fd = Checked(
            RetryInterrupted([&] { return ::fcntl(resolved.descriptor, F_DUPFD_CLOEXEC, 0); }));
        return;
    }

    struct stat st {};
    const bool exists = ::stat(s.target.constData(), &st) == 0;
    if (!exists && errno != ENOENT) {
        RaiseInOutError(errno);
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // Devices and pipes take the bytes as they come, and a folder is refused as the
        // system refuses it; none of them may be replaced by a file.
        s.fd = Checked(Open(s.target, O_WRONLY | O_TRUNC));
        return;
    }
    s.openPlain(exists ? &st : nullptr, keepLimit);
}

void OutputFile::State::openPlain(struct stat* existing, qint64 keepLimit) {
    // An existing target must be writable now: opened without being emptied, so that the save
    // fails here, with the file untouched, when it is not.
    const Descriptor writable(existing != nullptr ? Open(target, O_WRONLY) : -1);
    if (existing != nullptr && (!writable.isOpen() || ::fstat(writable.get(), existing) != 0)) {
        RaiseInOutError(errno);
    }

    // Readable by nobody else until it has the target's permission bits.
    const int created = CreateBeside(target, existing != nullptr ? 0600 : 0666, &temp, &unfinished);
    if (created >= 0) {
        fd = Descriptor(created);
        way = Way::Replace;
        if (existing != nullptr) {
            KeepOwnerAndMode(created, *existing);
        }
        return;
    }
    const int error = errno;
    if (existing == nullptr || !FolderRefusesNewFiles(error)) {
        RaiseInOutError(error);
    }
    // The folder takes no new file, but the target may be written: over its own bytes, which
    // needs no new space for them, keeping the old ones to put back if the save fails. An
    // unreadable target fails: its bytes could not be kept.
    Descriptor both = Checked(Open(target, O_RDWR));
    if (placing.decide) {
        const QByteArray identity = IdentityOf(*existing);
        placing.decide({[&] { return identity; }, identity, [] {}});
    }
    old = ReadWhole(both.get(), existing->st_size, keepLimit);
    way = Way::Overwrite;
    fd = std::move(both);
    unfinished.trackOverwrite(fd.get(), old);
}

void OutputFile::State::flush() {
    if (way == Way::Overwrite) {
        const UnfinishedFile::Change change = unfinished.change();
        if (RetryInterrupted([&] { return ::ftruncate(fd.get(), written); }) != 0) {
            RaiseInOutError(errno);
        }
    }
    if (way != Way::Direct && RetryInterrupted([&] { return ::fsync(fd.get()); }) != 0) {
        RaiseInOutError(errno);
    }
}

void OutputFile::State::place() {
    QByteArray made;
    if (way == Way::Replace && placing.decide) {
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) {
            RaiseInOutError(errno);
        }
        made = IdentityOf(st);
    }
    done = true;
    if (way == Way::Overwrite) {
        unfinished.release();
    }
    // Linux releases the descriptor even when close reports EINTR: nothing to retry.
    if (fd.close() != 0 && errno != EINTR) {
        RaiseInOutError(errno);
    }
    if (way != Way::Replace) {
        return;
    }
    const auto put = [&] {
        const UnfinishedFile::Change change = unfinished.change();
        if (::rename(temp.constData(), target.constData()) != 0) {
            RaiseInOutError(errno);
        }
        temp.clear();
    };
    const auto there = [&] {
        struct stat st {};
        return ::stat(target.constData(), &st) == 0 ? IdentityOf(st) : QByteArray();
    };
    if (placing.decide) {
        placing.decide({there, made, put});
    } else {
        put();
    }
    unfinished.release();
}

OutputFile::~OutputFile() = default;

void OutputFile::write(const char* data, qsizetype size) {
    State& s = *state_;
    if (!s.fd.isOpen()) {
        RaiseInOutError(EBADF);
    }
    const UnfinishedFile::Change change = s.unfinished.change();
    if (const int error = WriteAll(s.fd.get(), data, size)) {
        RaiseInOutError(error);
    }
    s.written += size;
}

bool OutputFile::writesAt() const {
    return state_->fd.isOpen() && state_->way != State::Way::Direct;
}

void OutputFile::writeAt(qint64 offset, const char* data, qsizetype size) {
    State& s = *state_;
    if (!s.fd.isOpen() || s.way == State::Way::Direct) {
        RaiseInOutError(EBADF);
    }
    const UnfinishedFile::Change change = s.unfinished.change();
    if (const int error = WriteAllAt(s.fd.get(), offset, data, size)) {
        RaiseInOutError(error);
    }
    s.written = std::max(s.written, offset + size);
}

void OutputFile::startWriteback() {
    const State& s = *state_;
    if (s.fd.isOpen() && s.way != State::Way::Direct) {
        // Only a hint: close() flushes and reports what fails.
        ::sync_file_range(s.fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
}

void OutputFile::close() {
    State& s = *state_;
    if (!s.fd.isOpen()) {
        return;
    }
    if (s.way == State::Way::Replace && s.placing.held != nullptr) {
        startWriteback();
        s.placing.held->files_.push_back(std::exchange(state_, std::make_unique<State>()));
        return;
    }
    s.flush();
    s.place();
    if (s.way == State::Way::Replace) {
        FlushFolder(FolderOf(s.target));
    }
}

void WriteWholeFile(const QString& path, QByteArrayView bytes, qint64 keepLimit,
                    const FilePlacing& placing) {
    OutputFile file(path, keepLimit, placing);
    file.write(bytes.data(), bytes.size());
    file.close();
}

HeldSaves::HeldSaves() = default;

HeldSaves::~HeldSaves() = default;

void HeldSaves::take(HeldSaves& other) {
    std::move(other.files_.begin(), other.files_.end(), std::back_inserter(files_));
    other.files_.clear();
}

std::vector<HeldSaves::Failure> HeldSaves::finish() {
    std::vector<std::unique_ptr<OutputFile::State>> files = std::exchange(files_, {});
    // All of the writeback waited for before the first flush, so that one journal commit takes
    // every file and the later flushes find nothing left to do.
    for (const auto& file : files) {
        ::sync_file_range(
            file->fd.get(), 0, 0,
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    }
    std::vector<Failure> failures;
    // Every file flushed before the first is put in place, as the flushes then all find their
    // files in the one commit; a file that fails goes at once, its target staying as it was.
    for (auto& file : files) {
        try {
            file->flush();
        } catch (const Exception& e) {
            failures.push_back({file->placing.owner, file->placing.name, e.message(), true});
            file.reset();
        }
    }
    std::map<QByteArray, std::set<int>> folders;
    for (auto& file : files) {
        if (!file) {
            continue;
        }
        const int owner = file->placing.owner;
        try {
            file->place();
            folders[FolderOf(file->target)].insert(owner);
        } catch (const Exception& e) {
            failures.push_back({owner, {}, e.message(), !file->temp.isEmpty()});
        }
        file.reset();
    }
    std::set<int> told;
    for (const auto& [folder, owners] : folders) {
        try {
            FlushFolder(folder);
        } catch (const Exception& e) {
            for (const int owner : owners) {
                if (told.insert(owner).second) {
                    failures.push_back({owner, {}, e.message(), false});
                }
            }
        }
    }
    return failures;
}

bool MakeFolders(const QString& path) {
    const QByteArray name = EncodeFileName(path);
    for (qsizetype end = 1; end <= name.size(); ++end) {
        if (end < name.size() && name[end] != '/') {
            continue;
        }
        const QByteArray folder = name.left(end);
        if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
    }
    struct stat st {};
    return ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}
