#include "platform/files/ioerror.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "platform/errors/exceptions.h"

namespace {

struct Mapping {
    int osError;
    int code;
    const char* message;
};

const Mapping kMappings[] = {
    {ENOENT, 3, "Invalid filename"},
    {ENOTDIR, 3, "Invalid filename"},
    {EMFILE, 4, "Too many open files"},
    {ENFILE, 4, "Too many open files"},
    {EACCES, 5, "File access denied"},
    {EPERM, 5, "File access denied"},
    {EROFS, 5, "File access denied"},
    {EISDIR, 5, "File access denied"},
    {ETXTBSY, 32, "I/O error 32"},
    {EBUSY, 32, "I/O error 32"},
    {ENOSPC, 101, "Disk full"},
    {EDQUOT, 101, "Disk full"},
    {EFBIG, 101, "Disk full"},
    // An error of the device is no refusal of access.
    {EIO, 1000 + EIO, "I/O error 1005"},
    {ENAMETOOLONG, 1000 + ENAMETOOLONG, "I/O error 1036"},
    {ELOOP, 1000 + ELOOP, "I/O error 1040"},
};

TEST(InOutErrorCode, MapsTheSystemsErrorsOntoCodes) {
    for (const Mapping& m : kMappings) {
        SCOPED_TRACE(m.osError);
        EXPECT_EQ(InOutErrorCode(m.osError), m.code);
        try {
            RaiseInOutError(m.osError);
            ADD_FAILURE() << "nothing raised";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.code(), m.code);
            EXPECT_EQ(e.message(), m.message);
        }
    }
}

TEST(InOutErrorCode, NoOtherErrorBorrowsACodeOfItsOwn) {
    std::set<int> mapped;
    for (const Mapping& m : kMappings) {
        if (m.code < 1000) {
            mapped.insert(m.osError);
        }
    }
    for (int error = 0; error < 200; ++error) {
        if (mapped.count(error) == 0) {
            EXPECT_EQ(InOutErrorCode(error), 1000 + error) << error;
        }
    }
}

}  // namespace
