// The main window's document: the picture that Open loaded and the renditions of the last
// conversion that succeeded. The views show what it holds, and Save writes from it.
#pragma once

#include "conversion/conversion.h"
#include "platform/pictures/picture.h"

struct Document {
    Picture loaded;
    // A failed conversion leaves these as they were, so they may be of an earlier picture.
    Renditions renditions;
};
