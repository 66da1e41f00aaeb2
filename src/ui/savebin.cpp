#include "ui/savebin.h"

#include "output/picturebin.h"
#include "ui/mainform.h"

namespace {

void Save(const QString& fileName, const ImageView* view, TGrayMode mode) {
    const Picture& loaded = MainForm->ImageOrg->picture();
    WritePictureBin(fileName, view->picture(), mode, loaded.width(), loaded.height(),
                    [](const QString& text) { MainForm->StatusBar->setSimpleText(text); });
}

}  // namespace

void SaveBW(const QString& fileName) {
    Save(fileName, MainForm->ImageBW, gmBW);
}

void SaveG4(const QString& fileName) {
    Save(fileName, MainForm->ImageG4, gmG4);
}

void SaveG8(const QString& fileName) {
    Save(fileName, MainForm->ImageG8, gmG8);
}
