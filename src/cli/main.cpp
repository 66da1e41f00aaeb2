// penumbrix-convert: the window's conversion from the command line, for build pipelines.
#include <QCoreApplication>
#include <cstdio>

#include "cli/batch.h"
#include "cli/console.h"
#include "cli/options.h"

namespace {

constexpr int kUsageError = 2;

void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, bytes.size(), stream);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("penumbrix-convert"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PENUMBRIX_VERSION));

    const ParsedCommandLine parsed = ParseCommandLine(QCoreApplication::arguments());
    switch (parsed.action) {
        case ParsedCommandLine::Action::Help:
            Print(stdout, parsed.text);
            return 0;
        case ParsedCommandLine::Action::Version:
            Print(stdout, QStringLiteral("penumbrix-convert %1\n").arg(PENUMBRIX_VERSION));
            return 0;
        case ParsedCommandLine::Action::UsageError:
            Print(stderr, QStringLiteral("penumbrix-convert: %1\n"
                                         "Try 'penumbrix-convert --help' for more information.\n")
                              .arg(parsed.text));
            return kUsageError;
        case ParsedCommandLine::Action::Run:
            break;
    }
    const CliOptions& options = parsed.options;
    Console console(!options.quiet && options.inputs.size() > 1 && StandardErrorIsTerminal());
    return RunBatch(options, console);
}
