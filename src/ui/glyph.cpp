#include "ui/glyph.h"

#include <QPixmap>

QIcon GlyphIcon(const QString& fileName) {
    const QPixmap both(fileName);
    const int half = both.width() / 2;
    QIcon icon;
    icon.addPixmap(both.copy(0, 0, half, both.height()), QIcon::Normal);
    icon.addPixmap(both.copy(half, 0, half, both.height()), QIcon::Disabled);
    return icon;
}
