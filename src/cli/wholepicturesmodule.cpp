// The entry of the module penumbrix-pictures.so, which the converter looks up by name.
#include <QtGlobal>

#include "cli/wholepictures.h"

extern "C" Q_DECL_EXPORT const WholePictures* penumbrix_whole_pictures() {
    return &kWholePictures;
}
