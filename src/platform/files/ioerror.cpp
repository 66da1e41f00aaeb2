#include "platform/files/ioerror.h"

#include <cerrno>

#include "platform/errors/exceptions.h"

// The one table from error numbers onto codes. The codes are those of the Windows numbering
// that the messages were written for; an error number not listed gives 1000 + errno, which no
// message of its own can match, so an unrelated failure never borrows one ("I/O error 1005" for
// EIO, not "File access denied").
//
//   errno                           code          message
//   ENOENT, ENOTDIR                 3             "Invalid filename": a folder of the name is
//                                                 missing (creating a file never lacks the file)
//   EMFILE, ENFILE                  4             "Too many open files"
//   EACCES, EPERM, EROFS, EISDIR    5             "File access denied" (Windows refuses a folder
//                                                 opened as a file the same way)
//   ETXTBSY, EBUSY                  32            "I/O error 32": in use, the sharing violation
//   ENOSPC, EDQUOT, EFBIG           101           "Disk full", as a short write
//   any other                       1000 + errno  "I/O error 1000 + errno"
int InOutErrorCode(int osError) {
    switch (osError) {
        case ENOENT:
        case ENOTDIR:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return 5;
        case ETXTBSY:
        case EBUSY:
            return 32;
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
        case EFBIG:
            return kDiskFullCode;
        default:
            return kSystemErrorBase + osError;
    }
}

void RaiseInOutError(int osError) {
    throw EInOutError(InOutErrorCode(osError));
}
