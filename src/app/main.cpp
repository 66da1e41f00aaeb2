// Penumbrix: turns a colour BMP picture into gray-scale pictures for TI calculators.
#include <signal.h>

#include <QApplication>

#include "app/startup.h"
#include "platform/files/signalcleanup.h"

int main(int argc, char* argv[]) {
    // Ended by the session or the system, the window leaves no unfinished save behind.
    RemoveUnfinishedFilesOn({SIGTERM, SIGHUP});
    QApplication app(argc, argv);
    return RunApplication(app);
}
