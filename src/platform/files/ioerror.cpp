#include "platform/files/ioerror.h"

#include <cerrno>

#include "platform/errors/exceptions.h"

// The one table from error numbers onto codes. The codes are those of the Windows numbering
// that the messages were written for; an error number not listed gives 1000 + errno, which no
// message of its own can match, so an unrelated failure never borrows one (OtherInOutError
// with 1005 for EIO, not FileAccessDenied).
//
//   errno                           code          message (platform/errors/messages.h)
//   ENOENT, ENOTDIR                 3             InvalidFilename: a folder of the name is
//                                                 missing (creating a file never lacks the file)
//   EMFILE, ENFILE                  4             TooManyOpenFiles
//   EACCES, EPERM, EROFS, EISDIR    5             FileAccessDenied (Windows refuses a folder
//                                                 opened as a file the same way)
//   ETXTBSY, EBUSY                  32            OtherInOutError: in use, the sharing violation
//   ENOSPC, EDQUOT, EFBIG           101           DiskFull, as a short write
//   any other                       1000 + errno  OtherInOutError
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
