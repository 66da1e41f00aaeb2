// Loads a picture file; the kind follows the extension of the file's own name.
#pragma once

#include <QString>

#include "platform/picture.h"

// "bmp" a bitmap, "ico" an icon, "wmf" and "emf" a metafile, without regard to case.
// Raises EInvalidGraphic, EFOpenError, EReadError or EOutOfResources with the user's message;
// nothing is returned on failure, so the caller's previous picture stays.
Picture LoadPictureFile(const QString& path);
