// Penumbrix: turns a colour BMP picture into gray-scale pictures for TI calculators.
#include <QApplication>

#include "app/startup.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    return RunApplication(app);
}
