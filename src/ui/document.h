// The main window's document: the picture that Open loaded and the renditions (and mask) of
// the last conversion that succeeded, with the options it took. The views show what it holds,
// and Save writes from it.
#pragma once

#include <QSize>
#include <QString>

#include "conversion/conversion.h"
#include "output/spritework.h"
#include "platform/pictures/picture.h"

struct Document {
    QString fileName;  // the name it was opened under
    Picture loaded;
    // A failed conversion leaves these as they were, so they may be of an earlier picture.
    Renditions renditions;
    Picture mask;  // when the options ask for one
    // The renditions' size: the loaded picture's, unless the options fit, fill, pad or crop it.
    QSize size;
    SpriteWork work;  // the options that made the renditions
};
