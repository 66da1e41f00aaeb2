#include "app/layoutfonts.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <initializer_list>

namespace {

struct Family {
    const char* name;
    std::initializer_list<const char*> files;
};

// Not in the font configuration's path: Wine keeps them for its own use.
constexpr const char* kStandInFolder = "/usr/share/wine/fonts";

}  // namespace

void AddLayoutFonts() {
    const QStringList installed = QFontDatabase::families();
    const Family families[] = {{"Tahoma", {"tahoma.ttf", "tahomabd.ttf"}},
                               {"MS Sans Serif", {"ms_sans_serif.ttf"}}};
    const QDir folder(QString::fromLatin1(kStandInFolder));
    for (const Family& family : families) {
        if (installed.contains(QLatin1String(family.name), Qt::CaseInsensitive)) {
            continue;
        }
        for (const char* file : family.files) {
            const QString path = folder.filePath(QLatin1String(file));
            if (QFile::exists(path)) {
                QFontDatabase::addApplicationFont(path);
            }
        }
    }
}
