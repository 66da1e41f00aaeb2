// The top-level error report: each error that escapes a command comes here once. An EAbort
// is dropped; any other error of the family is shown in a box captioned with the
// application title; anything else goes to the last-resort report. The program goes on.
#pragma once

#include <QString>
#include <exception>

void ReportError(std::exception_ptr error) noexcept;

// The last-resort report: a box captioned Message::LastResortCaption that names the error's
// class and gives its message.
void ReportLastResort(std::exception_ptr error) noexcept;

// The text of the last-resort report for an error.
QString LastResortText(std::exception_ptr error);
