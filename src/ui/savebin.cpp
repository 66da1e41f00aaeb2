#include "ui/savebin.h"

#include "ui/mainform.h"

void SaveBW(const QString& fileName) {
    MainForm->saveRendition(gmBW, fileName);
}

void SaveG4(const QString& fileName) {
    MainForm->saveRendition(gmG4, fileName);
}

void SaveG8(const QString& fileName) {
    MainForm->saveRendition(gmG8, fileName);
}
