// A tool button glyph: one picture of two images side by side, the left drawn while the
// button is enabled and the right while it is disabled.
#pragma once

#include <QIcon>
#include <QString>

QIcon GlyphIcon(const QString& fileName);
