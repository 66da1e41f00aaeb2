// Icons through Qt's ICO reader: the first image of the file, drawn at its size.
#pragma once

#include "platform/pictures/picture.h"

class QIODevice;

// Decodes the icon file that starts at the device's position; an icon picture, which has no
// pixels to read. Raises EInvalidGraphic (Message::IconNotValid) for a file the reader refuses.
Picture DecodeIcon(QIODevice& device);
