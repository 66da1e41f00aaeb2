// penumbrix-convert: the window's conversion from the command line, for build pipelines.
#include <signal.h>

#include <QCoreApplication>
#include <cstdio>

#include "cli/batch.h"
#include "cli/console.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "platform/errors/exceptions.h"
#include "platform/files/filenames.h"
#include "platform/files/signalcleanup.h"

namespace {

constexpr int kUsageError = 2;

void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = EncodeFileName(text);
    std::fwrite(bytes.constData(), 1, bytes.size(), stream);
}

// Help and version on standard output; a failed write is reported as any other, and fails.
int PrintResult(const QString& text) {
    try {
        WriteStandardOutput(EncodeFileName(text));
    } catch (const Exception& e) {
        Print(stderr, FailureLine(StandardOutputName(), e.message()) + QLatin1Char('\n'));
        return 1;
    }
    return 0;
}

// The arguments as the bytes they are: a file name need not be valid text.
QStringList ArgumentsOf(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << DecodeFileName(QByteArray(argv[i]));
    }
    return arguments;
}

}  // namespace

int main(int argc, char* argv[]) {
    KeepStandardDescriptorsTaken();
    RemoveUnfinishedFilesOn({SIGINT, SIGTERM, SIGHUP});
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("penumbrix-convert"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PENUMBRIX_VERSION));

    ParsedCommandLine parsed;
    try {
        parsed = ParseCommandLine(ArgumentsOf(argc, argv));
    } catch (const Exception& e) {  // a colour name, read by the whole-picture work
        Print(stderr, QStringLiteral("penumbrix-convert: %1\n").arg(e.message()));
        return 1;
    }
    switch (parsed.action) {
        case ParsedCommandLine::Action::Help:
            return PrintResult(parsed.text);
        case ParsedCommandLine::Action::Version:
            return PrintResult(QStringLiteral("penumbrix-convert %1\n").arg(PENUMBRIX_VERSION));
        case ParsedCommandLine::Action::UsageError:
            Print(stderr, UsageErrorLines(parsed.text));
            return kUsageError;
        case ParsedCommandLine::Action::Run:
            break;
    }
    const CliOptions& options = parsed.options;
    Console console(!options.quiet && options.inputs.size() > 1 && StandardErrorIsTerminal());
    return RunBatch(options, console);
}
