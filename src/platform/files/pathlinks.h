// What an output name stands for once its symbolic links are followed: a file, which need not
// exist yet, or one of this process's own open descriptors (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N). Links are followed here, not by the system, so the system's protection
// of shared folders is applied here too.
#pragma once

#include <QByteArray>

struct ResolvedOutput {
    QByteArray path;      // the file at the end of the links
    int descriptor = -1;  // >= 0: the name stands for this open descriptor, not for a file
};

// Follows the links at the end of `name`. Raises EInOutError: code 5 (FileAccessDenied) for a
// link in a world-writable sticky folder (such as /tmp) that belongs to neither the folder's
// owner nor this process's user, as the system itself refuses to follow it; the error of a
// link that cannot be read; ELOOP past 40 links.
ResolvedOutput ResolveOutputName(const QByteArray& name);

// A key that is equal for two names exactly when they name the same file: device and inode for
// an existing file (links followed), else the absolute path at the end of the links. Never
// raises; what cannot be looked at keeps its name.
QByteArray FileIdentity(const QByteArray& name);

// Where the file of `name` is, or would be made: "path:" and the absolute path at the end of
// the links. Unlike FileIdentity it does not change when the file is made or replaced, so
// it can be compared before and after; two names of one file by hard links differ. Never
// raises.
QByteArray FilePlace(const QByteArray& name);

// The same for an existing file's status: device and inode.
QByteArray FileIdentityOf(unsigned long long device, unsigned long long inode);
