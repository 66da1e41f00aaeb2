// The batch runner: every input loaded, converted and written (cli/inputjob), going on past
// an input that fails. Several inputs are converted at once (options.jobs), yet say and write
// what they would one after another.
#pragma once

#include "cli/console.h"
#include "cli/options.h"

// Converts the inputs (or, with --info, describes them) and returns the exit status:
// 0 when every input succeeded, 1 when any failed or the output folder cannot be created.
int RunBatch(const CliOptions& options, Console& console);
