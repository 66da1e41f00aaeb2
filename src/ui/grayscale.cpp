#include "ui/grayscale.h"

#include "ui/mainform.h"

void ConvertToGrayscale() {
    MainForm->convertToGrayscale();
}
