#include "cli/batch.h"

#include <sys/resource.h>

#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cli/inputjob.h"
#include "cli/messages.h"
#include "cli/reports.h"
#include "platform/files/fileservices.h"
#include "platform/files/signalcleanup.h"
#include "platform/limits/memorylimit.h"

namespace {

// Unfinished files that one input may hold at once: a streamed conversion writes all of its
// renditions together; spare room for one more.
constexpr int kUnfinishedFilesPerInput = int(kRenditionModes.size()) + 1;

// Descriptors that one input may hold at once: its file, its renditions' new files while
// they are written, the target or folder looked at beside them, and the pipes of a metafile
// helper; and those the program holds whatever it does.
constexpr rlim_t kDescriptorsPerInput = kUnfinishedFilesPerInput + 4;
constexpr rlim_t kDescriptorsOfTheProgram = 16;

// Inputs done that a worker holds untold while their folders wait for one flush together.
constexpr int kInputsPerFolderFlush = 64;

// At most as many inputs at once as the descriptor limit lets have their files open, at
// least one.
int WorkersForDescriptors(int workers) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return workers;
    }
    const rlim_t spare =
        limit.rlim_cur > kDescriptorsOfTheProgram ? limit.rlim_cur - kDescriptorsOfTheProgram : 0;
    return int(std::clamp<rlim_t>(spare / kDescriptorsPerInput, 1, rlim_t(workers)));
}

// Runs every input on `workers` threads, this one among them, and gives each one's tally.
// Each worker takes the next input. Its claims are made as it is taken, so in the order of
// the inputs; it then waits only for earlier inputs that write the same files.
std::vector<Tally> RunInputs(BatchShared& shared, int total, int workers) {
    std::vector<Tally> tallies(total);
    std::mutex taking;
    int next = 0;
    const auto work = [&] {
        // The folders of a worker's inputs are flushed together, and only then are the inputs
        // told done (a note for each file written is told before, so not with --verbose).
        FolderFlushes flushes;
        std::vector<int> untold;
        const auto tell = [&] {
            for (const auto& [input, message] : flushes.flush()) {
                shared.messages.failure(input, InputName(shared.options.inputs[input]), message);
                tallies[input].succeeded = false;
            }
            for (const int input : std::exchange(untold, {})) {
                shared.messages.finish(input);
            }
        };
        for (;;) {
            std::unique_ptr<InputJob> job;
            int i = total;
            {
                const std::lock_guard lock(taking);
                if (next < total) {
                    i = next++;
                    job = std::make_unique<InputJob>(shared, i,
                                                     shared.options.verbose ? nullptr : &flushes);
                    shared.claims.claim(i, job->claims());
                }
            }
            if (!job) {
                tell();
                return;
            }
            shared.claims.awaitEarlier(i);
            tallies[i] = job->run();
            job.reset();
            shared.claims.finish(i);
            untold.push_back(i);
            if (int(untold.size()) >= kInputsPerFolderFlush) {
                tell();
            }
        }
    };
    std::vector<std::thread> threads;
    try {
        while (int(threads.size()) + 1 < workers) {
            threads.emplace_back(work);
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked for: those there are do the work.
    }
    work();
    for (std::thread& thread : threads) {
        thread.join();
    }
    return tallies;
}

// The inputs' tallies together, and how many failed: an input whose held output failed late
// failed too.
struct Totals {
    Tally all;
    int failed = 0;
};

Totals TotalsOf(const std::vector<Tally>& tallies, OrderedMessages& messages,
                const OutputClaims& claims) {
    Totals totals;
    Tally& all = totals.all;
    for (int i = 0; i < int(tallies.size()); ++i) {
        const Tally& tally = tallies[i];
        const int lost = claims.filesLost(i);
        totals.failed += !tally.succeeded || messages.failedLate(i) || lost > 0 ? 1 : 0;
        all.filesWritten += tally.filesWritten - lost;
        all.empty += tally.empty;
        all.folders.unite(tally.folders);
        if (!tally.folder.isEmpty()) {
            all.folder = tally.folder;
        }
        all.awayFromInput = all.awayFromInput || tally.awayFromInput;
    }
    return totals;
}

}  // namespace

int RunBatch(const CliOptions& options, Console& console) {
    if (!options.directory.isEmpty() && !MakeFolders(options.directory)) {
        console.failure(options.directory, CannotCreateFolderText());
        return 1;
    }
    const int total = static_cast<int>(options.inputs.size());
    const int jobs = options.jobs > 0 ? options.jobs : QThread::idealThreadCount();
    const int workers = WorkersForDescriptors(std::clamp(jobs, 1, std::max(total, 1)));
    MakeRoomForUnfinishedFiles(workers * kUnfinishedFilesPerInput);

    QStringList names;
    for (const QString& input : options.inputs) {
        names << QFileInfo(input).fileName();
    }
    OrderedMessages messages(console, names);
    const auto tellLoss = [&](int input, const QString& path) {
        messages.failure(input, InputName(options.inputs[input]), AlreadyWrittenText(path));
    };
    // A bank keeps what the inputs made and is written once they all ran (spritebank.h).
    std::unique_ptr<SpriteBank> bank;
    qint64 inputsBound = PictureMemoryLimit();
    if (options.bank()) {
        const qint64 share = inputsBound / 2;  // spritebank.h
        inputsBound -= share;
        bank = std::make_unique<SpriteBank>(
            total, int(PlanOutputs(options, options.inputs.first()).size()), share);
    }
    BatchShared shared{options,
                       messages,
                       PlainFilesOf(options.inputs),
                       OutputClaims(total, tellLoss),
                       PictureBudget(inputsBound),
                       bank.get()};
    Totals totals = TotalsOf(RunInputs(shared, total, workers), messages, shared.claims);
    bool bankFailed = false;
    if (bank) {
        const BanksWritten banks =
            WriteBanks(options, *bank, totals.failed, shared.inputs, console);
        totals.all.filesWritten += banks.files;
        bankFailed = banks.failed;
    }
    if (!options.quiet) {
        const Tally& all = totals.all;
        const bool oneFolderElsewhere = all.folders.size() == 1 && all.awayFromInput;
        console.note(SummaryLine(options.info, total - totals.failed, totals.failed,
                                 all.filesWritten, all.empty,
                                 oneFolderElsewhere ? all.folder : QString()));
    }
    return totals.failed == 0 && !bankFailed ? 0 : 1;
}
