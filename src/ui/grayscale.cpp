#include "ui/grayscale.h"

#include <utility>

#include "conversion/conversion.h"
#include "ui/mainform.h"

void ConvertToGrayscale() {
    MainForm->StatusBar->setSimpleText(QStringLiteral("Converting To Grayscale..."));
    Renditions renditions = ConvertToRenditions(MainForm->ImageOrg->picture());
    MainForm->ImageBW->setPicture(std::move(renditions.bw));
    MainForm->ImageG4->setPicture(std::move(renditions.g4));
    MainForm->ImageG8->setPicture(std::move(renditions.g8));
    MainForm->StatusBar->setSimpleText(QStringLiteral("Converting To Grayscale...Done"));
}
