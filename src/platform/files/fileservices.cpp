#include "platform/files/fileservices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/errors/exceptions.h"
#include "platform/files/filenames.h"
#include "platform/files/ioerror.h"
#include "platform/files/pathlinks.h"
#include "platform/files/signalcleanup.h"
#include "platform/limits/memorylimit.h"

namespace {

// The most bytes handed to one write call (Linux moves a little under 2 GiB a call).
constexpr qsizetype kMaxWrite = qsizetype(1) << 30;
// Attempts at a free name for the new file before giving up.
constexpr int kNameAttempts = 100;

// Repeats a system call that a signal interrupted.
template <typename Call>
auto Retry(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// A file descriptor that is closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Opens a file for output as it is, or gives -1 with errno set.
int Open(const QByteArray& path, int flags) {
    return Retry([&] { return ::open(path.constData(), flags | O_CLOEXEC | O_NOCTTY); });
}

// Writes all of the bytes through `write(data, count)`, which writes some of them and gives
// how many, or raises. A short write is retried for the rest; the system then names what
// stopped it.
template <typename Write>
void WriteEach(const char* data, qsizetype size, Write write) {
    while (size > 0) {
        const qsizetype n = Retry([&] { return write(data, size_t(std::min(size, kMaxWrite))); });
        if (n < 0) {
            RaiseInOutError(errno);
        }
        if (n == 0) {
            throw EInOutError(kDiskFullCode);
        }
        data += n;
        size -= n;
    }
}

// Writes all of the bytes at the descriptor's position, or raises.
void WriteAll(int fd, const char* data, qsizetype size) {
    WriteEach(data, size,
              [fd](const char* bytes, size_t count) { return ::write(fd, bytes, count); });
}

// Writes all of the bytes at `offset`, or raises.
void WriteAllAt(int fd, qint64 offset, const char* data, qsizetype size) {
    WriteEach(data, size, [fd, &offset](const char* bytes, size_t count) {
        const ssize_t n = ::pwrite(fd, bytes, count, off_t(offset));
        offset += std::max<ssize_t>(n, 0);
        return n;
    });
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
            return Retry([&] {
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

// The whole of a file, read from its start, or raises.
QByteArray ReadWhole(int fd, qint64 size) {
    if (size > PictureMemoryLimit()) {
        throw EOutOfResources();
    }
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 done = 0; done < size;) {
        const ssize_t n =
            Retry([&] { return ::pread(fd, bytes.data() + done, size_t(size - done), done); });
        if (n < 0) {
            RaiseInOutError(errno);
        }
        if (n == 0) {
            bytes.truncate(done);  // it shrank meanwhile: what there is
            break;
        }
        done += n;
    }
    return bytes;
}

QByteArray IdentityOf(const struct stat& st) {
    return FileIdentityOf(st.st_dev, st.st_ino);
}

// Makes a finished rename last: the folder's entry goes to disk too. A file system that cannot
// flush folders, or a folder that cannot be read, is left to the system.
void FlushFolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? "/" : path.left(slash);
    const Descriptor fd(Open(folder, O_RDONLY | O_DIRECTORY));
    if (fd.get() >= 0 && Retry([&] { return ::fsync(fd.get()); }) != 0 && errno != EINVAL &&
        errno != EROFS) {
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
    int fd = -1;
};

OutputFile::OutputFile(const QString& path, FilePlacing placing)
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
        s.fd = Retry([&] { return ::fcntl(resolved.descriptor, F_DUPFD_CLOEXEC, 0); });
        if (s.fd < 0) {
            RaiseInOutError(errno);
        }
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
        s.fd = Open(s.target, O_WRONLY | O_TRUNC);
        if (s.fd < 0) {
            RaiseInOutError(errno);
        }
        return;
    }

    // An existing target must be writable now: opened without being emptied, so that the save
    // fails here, with the file untouched, when it is not.
    Descriptor existing(exists ? Open(s.target, O_WRONLY) : -1);
    if (exists && (existing.get() < 0 || ::fstat(existing.get(), &st) != 0)) {
        RaiseInOutError(errno);
    }

    // Readable by nobody else until it has the target's permission bits.
    s.fd = CreateBeside(s.target, exists ? 0600 : 0666, &s.temp, &s.unfinished);
    if (s.fd >= 0) {
        s.way = State::Way::Replace;
        if (exists) {
            KeepOwnerAndMode(s.fd, st);
        }
        return;
    }
    const int error = errno;
    if (!exists || !FolderRefusesNewFiles(error)) {
        RaiseInOutError(error);
    }
    // The folder takes no new file, but the target may be written: over its own bytes, which
    // needs no new space for them, keeping the old ones to put back if the save fails.
    Descriptor both(Open(s.target, O_RDWR));
    if (both.get() < 0) {
        RaiseInOutError(errno);  // unreadable: its bytes could not be kept
    }
    if (s.placing) {
        const QByteArray target = IdentityOf(st);
        s.placing({[&] { return target; }, target, [] {}});
    }
    s.old = ReadWhole(both.get(), st.st_size);
    s.way = State::Way::Overwrite;
    s.fd = both.release();
    s.unfinished.trackOverwrite(s.fd, s.old);
}

OutputFile::~OutputFile() {
    State& s = *state_;
    if (s.way == State::Way::Overwrite && !s.done && s.fd >= 0) {
        // The old bytes go back over the blocks that they had: no new space is needed.
        const UnfinishedFile::Change change = s.unfinished.change();
        PutBack(s.fd, s.old.constData(), s.old.size());
        ::fsync(s.fd);
    }
    if (s.way == State::Way::Overwrite) {
        s.unfinished.release();  // before the old bytes and the descriptor go
    }
    if (s.fd >= 0) {
        ::close(s.fd);
    }
    if (!s.temp.isEmpty()) {
        ::unlink(s.temp.constData());
    }
}

void OutputFile::write(const char* data, qsizetype size) {
    State& s = *state_;
    if (s.fd < 0) {
        RaiseInOutError(EBADF);
    }
    const UnfinishedFile::Change change = s.unfinished.change();
    WriteAll(s.fd, data, size);
    s.written += size;
}

bool OutputFile::writesAt() const {
    return state_->fd >= 0 && state_->way != State::Way::Direct;
}

void OutputFile::writeAt(qint64 offset, const char* data, qsizetype size) {
    State& s = *state_;
    if (s.fd < 0 || s.way == State::Way::Direct) {
        RaiseInOutError(EBADF);
    }
    const UnfinishedFile::Change change = s.unfinished.change();
    WriteAllAt(s.fd, offset, data, size);
    s.written = std::max(s.written, offset + size);
}

void OutputFile::close() {
    State& s = *state_;
    if (s.fd < 0) {
        return;
    }
    if (s.way == State::Way::Overwrite) {
        const UnfinishedFile::Change change = s.unfinished.change();
        if (Retry([&] { return ::ftruncate(s.fd, s.written); }) != 0) {
            RaiseInOutError(errno);
        }
    }
    // Every byte on disk before the new file can take the target's place.
    if (s.way != State::Way::Direct && Retry([&] { return ::fsync(s.fd); }) != 0) {
        RaiseInOutError(errno);
    }
    QByteArray made;
    if (s.way == State::Way::Replace && s.placing) {
        struct stat st {};
        if (::fstat(s.fd, &st) != 0) {
            RaiseInOutError(errno);
        }
        made = IdentityOf(st);
    }
    s.done = true;
    if (s.way == State::Way::Overwrite) {
        s.unfinished.release();
    }
    // Linux releases the descriptor even when close reports EINTR: nothing to retry.
    if (::close(std::exchange(s.fd, -1)) != 0 && errno != EINTR) {
        RaiseInOutError(errno);
    }
    if (s.way == State::Way::Replace) {
        const auto put = [&] {
            const UnfinishedFile::Change change = s.unfinished.change();
            if (::rename(s.temp.constData(), s.target.constData()) != 0) {
                RaiseInOutError(errno);
            }
            s.temp.clear();
        };
        const auto there = [&] {
            struct stat st {};
            return ::stat(s.target.constData(), &st) == 0 ? IdentityOf(st) : QByteArray();
        };
        if (s.placing) {
            s.placing({there, made, put});
        } else {
            put();
        }
        s.unfinished.release();
        FlushFolderOf(s.target);
    }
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
