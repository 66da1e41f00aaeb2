// The batch runner: every input loaded, converted and written through the same loader,
// conversion and writer as the window, going on past an input that fails. Several inputs are
// converted at once (options.jobs), yet say and write what they would one after another.
#pragma once

#include <QString>

#include "cli/console.h"
#include "cli/options.h"

// Converts the inputs (or, with --info, describes them) and returns the exit status:
// 0 when every input succeeded, 1 when any failed or the output folder cannot be created.
int RunBatch(const CliOptions& options, Console& console);

// The last line of a run: "Converted 3 pictures into 9 files.",
// "Converted 2 of 3 pictures into 6 files; 1 failed.", "Read 2 of 3 pictures; 1 failed.",
// naming the outputs' `folder` when there is one ("into 9 files in gfx.") and counting the
// pictures without pixels ("; 1 empty picture").
QString SummaryLine(bool info, int succeeded, int failed, int filesWritten, int empty = 0,
                    const QString& folder = QString());
