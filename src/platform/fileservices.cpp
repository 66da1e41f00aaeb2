#include "platform/fileservices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "platform/exceptions.h"
#include "platform/ioerror.h"

namespace {

// Links are followed no deeper than the system follows them itself.
constexpr int kMaxLinks = 40;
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

// The file a name stands for: symbolic links followed to their end, which need not exist yet.
// A name that cannot be looked at is kept as it is, for the create to report.
QByteArray ResolveLinks(QByteArray path) {
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return path;
        }
        if (hops == kMaxLinks) {
            RaiseInOutError(ELOOP);
        }
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(path.constData(), link.data(), link.size());
        if (n < 0) {
            RaiseInOutError(errno);
        }
        if (n >= link.size()) {
            RaiseInOutError(ENAMETOOLONG);
        }
        link.truncate(n);
        const qsizetype slash = path.lastIndexOf('/');
        path = (link.startsWith('/') || slash < 0) ? link : path.left(slash + 1) + link;
    }
}

// Opens the target itself for output, created or emptied: the plain way.
int OpenInPlace(const QByteArray& path) {
    const int fd = Retry([&] {
        return ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    });
    if (fd < 0) {
        RaiseInOutError(errno);
    }
    return fd;
}

// Opens a file for output as it is, or gives -1 with errno set.
int OpenToWrite(const QByteArray& path) {
    return Retry([&] { return ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY); });
}

// Creates a new file of a free name in the folder of `target` and gives its descriptor, or -1
// with errno set. Its name goes to `name`.
int CreateBeside(const QByteArray& target, mode_t mode, QByteArray* name) {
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
        const int fd = Retry([&] {
            return ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                          mode);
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

}  // namespace

struct OutputFile::State {
    QByteArray target;  // the file that ends up holding the bytes
    QByteArray temp;    // the new file beside it until it takes the target's place; empty in place
    int fd = -1;
};

OutputFile::OutputFile(const QString& path) : state_(std::make_unique<State>()) {
    State& s = *state_;
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty()) {
        RaiseInOutError(ENOENT);
    }
    s.target = ResolveLinks(name);

    struct stat st {};
    const bool exists = ::stat(s.target.constData(), &st) == 0;
    if (!exists && errno != ENOENT) {
        RaiseInOutError(errno);
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // Devices and pipes take the bytes as they come, and a folder is refused as the
        // system refuses it; none of them may be replaced by a file.
        s.fd = OpenInPlace(s.target);
        return;
    }

    // An existing target must be writable now: opened without being emptied, so that the save
    // fails here, with the file untouched, when it is not.
    Descriptor existing(exists ? OpenToWrite(s.target) : -1);
    if (exists && (existing.get() < 0 || ::fstat(existing.get(), &st) != 0)) {
        RaiseInOutError(errno);
    }

    // Readable by nobody else until it has the target's permission bits.
    s.fd = CreateBeside(s.target, exists ? 0600 : 0666, &s.temp);
    if (s.fd < 0) {
        const int error = errno;
        if (!FolderRefusesNewFiles(error)) {
            RaiseInOutError(error);
        }
        // The target's folder takes no new file: write the target itself.
        if (!exists) {
            s.fd = OpenInPlace(s.target);
        } else if (Retry([&] { return ::ftruncate(existing.get(), 0); }) != 0) {
            RaiseInOutError(errno);
        } else {
            s.fd = existing.release();
        }
        return;
    }
    if (exists) {
        KeepOwnerAndMode(s.fd, st);
    }
}

OutputFile::~OutputFile() {
    if (state_->fd >= 0) {
        ::close(state_->fd);
    }
    if (!state_->temp.isEmpty()) {
        ::unlink(state_->temp.constData());
    }
}

void OutputFile::write(const char* data, qsizetype size) {
    State& s = *state_;
    if (s.fd < 0) {
        RaiseInOutError(EBADF);
    }
    while (size > 0) {
        const qsizetype n =
            Retry([&] { return ::write(s.fd, data, size_t(std::min(size, kMaxWrite))); });
        if (n < 0) {
            RaiseInOutError(errno);
        }
        if (n == 0) {
            throw EInOutError(kDiskFullCode);
        }
        // A short write is retried for the rest; the system then names what stopped it.
        data += n;
        size -= n;
    }
}

void OutputFile::close() {
    State& s = *state_;
    if (s.fd < 0) {
        return;
    }
    // Every byte on disk before the new file can take the target's place.
    if (!s.temp.isEmpty() && Retry([&] { return ::fsync(s.fd); }) != 0) {
        RaiseInOutError(errno);
    }
    // Linux releases the descriptor even when close reports EINTR: nothing to retry.
    if (::close(std::exchange(s.fd, -1)) != 0 && errno != EINTR) {
        RaiseInOutError(errno);
    }
    if (!s.temp.isEmpty()) {
        if (::rename(s.temp.constData(), s.target.constData()) != 0) {
            RaiseInOutError(errno);
        }
        s.temp.clear();
    }
}
