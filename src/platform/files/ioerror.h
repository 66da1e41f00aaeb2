// How a failed system call becomes an EInOutError: one table from the system's error numbers
// onto the codes whose messages the user knows.
#pragma once

// The code of a write that stored fewer bytes than it was given, and of a full disk.
inline constexpr int kDiskFullCode = 101;
// Codes from here on carry a system error number that has no code of its own (1000 + errno).
inline constexpr int kSystemErrorBase = 1000;

// The EInOutError code for the error number of a failed call that creates or writes a file.
int InOutErrorCode(int osError);

// Raises EInOutError for the error number of a failed call.
[[noreturn]] void RaiseInOutError(int osError);
