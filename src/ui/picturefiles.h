// The picture files that the window opens. Names ending in .bmp, .ico, .wmf and .emf load as
// they always have (platform/pictures/pictureloader.h); names with the extension of another
// format that the converter reads load through the converter's loader, which knows the format
// from the content (platform/pictures/anypicture.h); any other name is refused by its
// extension.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/pictures/picture.h"

// The open dialog's filters: "BMP Files (*.bmp)" first, then one for every picture file the
// converter reads.
QStringList PictureFileFilters();

// Loads the picture for the window; raises what the loader raises, and EInvalidGraphic
// "Unknown picture file extension (.%s)" for a name that no loader takes.
Picture LoadWindowPicture(const QString& path);
