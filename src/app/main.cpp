// Penumbrix: turns a colour BMP picture into gray-scale pictures for TI calculators.
#include <signal.h>

#include <QApplication>

#include "app/commandline.h"
#include "app/startup.h"
#include "platform/files/signalcleanup.h"

int main(int argc, char* argv[]) {
    // Help and version need no display, so they are answered before Qt looks for one.
    if (const std::optional<int> code = AnswerInfoOption(argc, argv)) {
        return *code;
    }
    // Ended by the session or the system, the window leaves no unfinished save behind.
    RemoveUnfinishedFilesOn({SIGTERM, SIGHUP});
    QApplication app(argc, argv);
    // Qt has taken its own options (-platform, -style, ...) out of the arguments by now.
    const StartArguments arguments = ParseStartArguments(QApplication::arguments());
    if (!arguments.error.isEmpty()) {
        return RefuseArguments(arguments.error);
    }
    return RunApplication(app, CreateForms, arguments.file);
}
