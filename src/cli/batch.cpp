#include "cli/batch.h"

#include <sys/resource.h>

#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cli/inputjob.h"
#include "cli/messages.h"
#include "platform/files/fileservices.h"
#include "platform/files/signalcleanup.h"
#include "platform/limits/memorylimit.h"

namespace {

// Unfinished files that one input may hold at once: a streamed conversion writes all of its
// renditions together; spare room for one more.
constexpr int kUnfinishedFilesPerInput = int(kRenditionModes.size()) + 1;

// Inputs done that a worker holds untold while their new files wait to be flushed and put in
// place together (HeldSaves): at most so many inputs and files, and for at most so long, so
// that a batch of large pictures still tells each input soon after it is done.
constexpr int kInputsPerFlush = 64;
constexpr int kHeldFiles = 64;
constexpr std::chrono::milliseconds kTellWithin(250);

// Descriptors that one input may hold at once: its file, its renditions' new files while
// they are written, the target or folder looked at beside them, and the pipes of a metafile
// helper; and those the program holds whatever it does.
constexpr rlim_t kDescriptorsPerInput = kUnfinishedFilesPerInput + 4;
constexpr rlim_t kDescriptorsOfTheProgram = 16;

// How the descriptor limit is shared: at most as many inputs at once as it lets have their
// files open, at least one; what is left beside each, up to kHeldFiles, for the new files its
// worker holds.
struct DescriptorShares {
    int workers;
    int heldFiles;
};

DescriptorShares SharesOfDescriptors(int workers) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return {workers, kHeldFiles};
    }
    const rlim_t spare =
        limit.rlim_cur > kDescriptorsOfTheProgram ? limit.rlim_cur - kDescriptorsOfTheProgram : 0;
    const int shared = int(std::clamp<rlim_t>(spare / kDescriptorsPerInput, 1, rlim_t(workers)));
    const rlim_t each = spare / rlim_t(shared);
    const rlim_t held = each > kDescriptorsPerInput ? each - kDescriptorsPerInput : 0;
    return {shared, int(std::min<rlim_t>(held, kHeldFiles))};
}

// Runs every input on `workers` threads, this one among them, and gives each one's tally.
// Each worker takes the next input. Its claims are made as it is taken, so in the order of
// the inputs; it then waits only for earlier inputs that write the same files.
std::vector<Tally> RunInputs(BatchShared& shared, int total, DescriptorShares shares) {
    const int workers = shares.workers;
    std::vector<Tally> tallies(total);
    std::mutex taking;
    int next = 0;
    // What a worker holds: its inputs' new files (not with --verbose, whose note for each file
    // is told as it is written) and the inputs that are told done once those are in place.
    struct Held {
        HeldSaves files;
        std::vector<int> inputs;
        std::chrono::steady_clock::time_point since;  // when the first of them was started
    };
    const auto tell = [&](HeldSaves& files, std::vector<int>& inputs) {
        for (const HeldSaves::Failure& failure : files.finish()) {
            const int input = failure.owner;
            shared.messages.failure(
                input,
                failure.file.isEmpty() ? InputName(shared.options.inputs[input]) : failure.file,
                failure.message);
            tallies[input].succeeded = false;
            tallies[input].filesWritten -= failure.lost ? 1 : 0;
        }
        std::sort(inputs.begin(), inputs.end());
        for (const int input : std::exchange(inputs, {})) {
            shared.messages.finish(input);
        }
    };
    const auto work = [&](Held& held) {
        for (;;) {
            std::unique_ptr<InputJob> job;
            int i = total;
            int files = 0;
            {
                const std::lock_guard lock(taking);
                if (next < total) {
                    i = next++;
                    job = std::make_unique<InputJob>(shared, i);
                    const QList<QByteArray> claims = job->claims();
                    files = int(claims.size()) / 2;  // two keys for each file
                    shared.claims.claim(i, claims);
                }
            }
            if (!job) {
                return;  // what it holds ends with what the others hold, together
            }
            // Room for the input's files among those held, or none held while it runs.
            if (held.files.size() + files > shares.heldFiles) {
                tell(held.files, held.inputs);
            }
            if (!shared.options.verbose && files <= shares.heldFiles) {
                job->holdFilesIn(&held.files);
            }
            shared.claims.awaitEarlier(i);
            const auto started = std::chrono::steady_clock::now();
            tallies[i] = job->run();
            job.reset();
            shared.claims.finish(i);
            const auto now = std::chrono::steady_clock::now();
            if (held.inputs.empty()) {
                held.since = started;
            }
            held.inputs.push_back(i);
            if (int(held.inputs.size()) >= kInputsPerFlush || now - held.since >= kTellWithin) {
                tell(held.files, held.inputs);
            }
        }
    };
    std::vector<Held> held(workers);
    std::vector<std::thread> threads;
    try {
        while (int(threads.size()) + 1 < workers) {
            threads.emplace_back(work, std::ref(held[threads.size() + 1]));
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked for: those there are do the work.
    }
    work(held[0]);
    for (std::thread& thread : threads) {
        thread.join();
    }
    HeldSaves files;
    std::vector<int> inputs;
    for (Held& h : held) {
        files.take(h.files);
        inputs.insert(inputs.end(), h.inputs.begin(), h.inputs.end());
    }
    tell(files, inputs);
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
    const DescriptorShares shares = SharesOfDescriptors(std::clamp(jobs, 1, std::max(total, 1)));
    MakeRoomForUnfinishedFiles(shares.workers * (kUnfinishedFilesPerInput + shares.heldFiles));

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
    Totals totals = TotalsOf(RunInputs(shared, total, shares), messages, shared.claims);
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
