// The writers on the main window: each saves its rendition as a picture BIN file, at the size
// of the loaded picture, with its status texts. The name is used unchanged.
#pragma once

#include <QString>

void SaveBW(const QString& fileName);
void SaveG4(const QString& fileName);
void SaveG8(const QString& fileName);
