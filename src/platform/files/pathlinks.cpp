#include "platform/files/pathlinks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/files/ioerror.h"

namespace {

// Links are followed no deeper than the system follows them itself.
constexpr int kMaxLinks = 40;

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray NameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// The folder with every link and "." or ".." resolved, or empty when it cannot be.
QByteArray CanonicalFolder(const QByteArray& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(
        ::realpath(FolderOf(path).constData(), nullptr), &std::free);
    return real ? QByteArray(real.get()) : QByteArray();
}

// The descriptor that `link` names when it lies in this process's own descriptor folder
// (/proc/PID/fd or /proc/PID/task/TID/fd, however reached), else -1.
int OwnDescriptorNamed(const QByteArray& link) {
    const QByteArray folder = CanonicalFolder(link);
    const QByteArray own = "/proc/" + QByteArray::number(::getpid());
    const bool ownFolder =
        folder == own + "/fd" || (folder.startsWith(own + "/task/") && folder.endsWith("/fd") &&
                                  folder.count('/') == own.count('/') + 3);
    if (!ownFolder) {
        return -1;
    }
    bool ok = false;
    const int fd = NameOf(link).toInt(&ok);
    return ok && fd >= 0 ? fd : -1;
}

// The system's rule for shared folders: in a sticky folder that anyone may write, a link is
// followed only when it belongs to the folder's owner or to the one who follows it.
bool MayFollow(const QByteArray& link, const struct stat& linkStatus) {
    struct stat folder {};
    if (::stat(FolderOf(link).constData(), &folder) != 0) {
        return true;  // then the link could not have been looked at either
    }
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || linkStatus.st_uid == folder.st_uid || linkStatus.st_uid == ::geteuid();
}

// The text of a link, or an empty array with errno set.
QByteArray ReadLink(const QByteArray& path) {
    QByteArray link(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(path.constData(), link.data(), link.size());
    if (n < 0) {
        return {};
    }
    if (n >= link.size()) {
        errno = ENAMETOOLONG;
        return {};
    }
    link.truncate(n);
    return link;
}

QByteArray Joined(const QByteArray& linkPath, const QByteArray& link) {
    const qsizetype slash = linkPath.lastIndexOf('/');
    return (link.startsWith('/') || slash < 0) ? link : linkPath.left(slash + 1) + link;
}

}  // namespace

ResolvedOutput ResolveOutputName(const QByteArray& name) {
    QByteArray path = name;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        // A name that cannot be looked at is kept as it is, for the create to report.
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return {path, -1};
        }
        if (const int fd = OwnDescriptorNamed(path); fd >= 0) {
            return {path, fd};
        }
        if (hops == kMaxLinks) {
            RaiseInOutError(ELOOP);
        }
        if (!MayFollow(path, st)) {
            RaiseInOutError(EACCES);
        }
        const QByteArray link = ReadLink(path);
        if (link.isEmpty()) {
            RaiseInOutError(errno);
        }
        path = Joined(path, link);
    }
}

QByteArray FileIdentityOf(unsigned long long device, unsigned long long inode) {
    return "file:" + QByteArray::number(device) + ':' + QByteArray::number(inode);
}

QByteArray FileIdentity(const QByteArray& name) {
    struct stat st {};
    if (::stat(name.constData(), &st) == 0) {
        return FileIdentityOf(st.st_dev, st.st_ino);
    }
    return FilePlace(name);  // not there yet: where it would be made
}

QByteArray FilePlace(const QByteArray& name) {
    struct stat st {};
    QByteArray path = name;
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            break;
        }
        const QByteArray link = ReadLink(path);
        if (link.isEmpty()) {
            break;
        }
        path = Joined(path, link);
    }
    const QByteArray folder = CanonicalFolder(path);
    return "path:" + (folder.isEmpty() ? path : folder + '/' + NameOf(path));
}
