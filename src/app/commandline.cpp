#include "app/commandline.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr const char* kHelp =
    "Usage: penumbrix [FILE]\n"
    "Turns a colour picture into gray-scale pictures for TI calculators (black & white,\n"
    "4-level and 8-level gray) and saves them as picture BIN files.\n"
    "\n"
    "  FILE        a picture to open at start (BMP, PNG, GIF, JPEG and the other formats\n"
    "              that penumbrix-convert reads, icons and metafiles)\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n";

int Print(const char* text) {
    const bool written = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
    return written ? 0 : 1;
}

}  // namespace

std::optional<int> AnswerInfoOption(int argc, const char* const argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--") {
            break;
        }
        if (arg == "-h" || arg == "--help") {
            return Print(kHelp);
        }
        if (arg == "--version") {
            return Print("penumbrix " PENUMBRIX_VERSION "\n");
        }
    }
    return std::nullopt;
}

StartArguments ParseStartArguments(const QStringList& arguments) {
    QStringList files;
    bool optionsEnded = false;
    for (const QString& arg : arguments.mid(1)) {
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg.startsWith(QLatin1Char('-'))) {
            return {{}, QStringLiteral("unknown option %1").arg(arg)};
        } else {
            files << arg;
        }
    }
    if (files.size() > 1) {
        return {{}, QStringLiteral("one picture at a time, not %1").arg(files.size())};
    }
    return {files.value(0), {}};
}

int RefuseArguments(const QString& error) {
    std::fprintf(stderr, "penumbrix: %s\nTry 'penumbrix --help'.\n", qPrintable(error));
    return 2;
}
