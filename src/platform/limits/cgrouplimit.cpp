#include "platform/limits/cgrouplimit.h"

#include <QFile>
#include <QList>
#include <algorithm>

namespace {

// A cgroup file system as mounted: which version, which part of the hierarchy it shows
// (its root) and where.
struct CgroupMount {
    bool v2 = false;
    QByteArray root;
    QByteArray mountPoint;
};

QByteArray ReadSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();  // a few lines each
}

// Mount points write a space, tab, newline and backslash as a backslash and three octal
// digits.
QByteArray Unescape(const QByteArray& field) {
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}

// The cgroup mounts of /proc/self/mountinfo: v2 ("cgroup2") and the v1 hierarchy that holds
// the memory controller. A line reads: id parent major:minor root mount-point options
// [optional fields...] - type source super-options.
QList<CgroupMount> CgroupMounts(const QByteArray& mountinfo) {
    QList<CgroupMount> mounts;
    for (const QByteArray& line : mountinfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (dash < 6 || dash + 1 >= fields.size()) {
            continue;
        }
        const QByteArray& type = fields[dash + 1];
        const bool v2 = type == "cgroup2";
        const bool memoryV1 = type == "cgroup" && dash + 3 < fields.size() &&
                              fields[dash + 3].split(',').contains("memory");
        if (v2 || memoryV1) {
            mounts.append({v2, Unescape(fields[3]), Unescape(fields[4])});
        }
    }
    return mounts;
}

// The process's group in the v2 hierarchy and in the v1 memory hierarchy, from lines of
// /proc/self/cgroup: hierarchy-id:controllers:path, "0::path" for v2.
struct OwnGroups {
    std::optional<QByteArray> v2;
    std::optional<QByteArray> memoryV1;
};

OwnGroups OwnCgroups(const QByteArray& cgroup) {
    OwnGroups groups;
    for (const QByteArray& line : cgroup.split('\n')) {
        const qsizetype first = line.indexOf(':');
        const qsizetype second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0) {
            continue;
        }
        const QByteArray id = line.left(first);
        const QByteArray controllers = line.mid(first + 1, second - first - 1);
        const QByteArray path = line.mid(second + 1);
        if (id == "0" && controllers.isEmpty()) {
            groups.v2 = path;
        } else if (controllers.split(',').contains("memory")) {
            groups.memoryV1 = path;
        }
    }
    return groups;
}

// A limit file's value: a count of bytes, or "max" (v2) for none. A v1 group without a limit
// reports a number near 2^63, which any other bound undercuts.
std::optional<qint64> ParseLimit(const QByteArray& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value < 0) {
        return std::nullopt;
    }
    return value;
}

// The least limit in `file` of the group at `group` (a path within the hierarchy) and of
// the groups above it that the mount shows. Nothing when the group lies outside the mount.
std::optional<qint64> LeastLimit(const QString& root, const CgroupMount& mount,
                                 const QByteArray& group, const char* file) {
    // The group's path below the mount's root; empty for the root itself.
    QByteArray below;
    if (mount.root == "/") {
        below = group == "/" ? QByteArray() : group;
    } else if (group == mount.root) {
        below = QByteArray();
    } else if (group.startsWith(mount.root + '/')) {
        below = group.mid(mount.root.size());
    } else {
        return std::nullopt;
    }
    if (!below.isEmpty() && (!below.startsWith('/') || below.split('/').contains(".."))) {
        return std::nullopt;  // a group outside this namespace's view
    }
    std::optional<qint64> least;
    while (true) {
        const QString path = root + QString::fromLocal8Bit(mount.mountPoint + below) +
                             QLatin1Char('/') + QLatin1String(file);
        if (const std::optional<qint64> limit = ParseLimit(ReadSmallFile(path))) {
            least = least ? std::min(*least, *limit) : *limit;
        }
        if (below.isEmpty()) {
            return least;
        }
        below.truncate(below.lastIndexOf('/'));
    }
}

}  // namespace

std::optional<qint64> CgroupMemoryLimit(const QString& root) {
    QString base = root;
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    const OwnGroups own = OwnCgroups(ReadSmallFile(base + QStringLiteral("/proc/self/cgroup")));
    std::optional<qint64> least;
    for (const CgroupMount& mount :
         CgroupMounts(ReadSmallFile(base + QStringLiteral("/proc/self/mountinfo")))) {
        const std::optional<QByteArray>& group = mount.v2 ? own.v2 : own.memoryV1;
        if (!group) {
            continue;
        }
        const std::optional<qint64> limit =
            LeastLimit(base, mount, *group, mount.v2 ? "memory.max" : "memory.limit_in_bytes");
        if (limit) {
            least = least ? std::min(*least, *limit) : *limit;
        }
    }
    return least;
}
