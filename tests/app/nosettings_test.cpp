// A run keeps no state: opening and saving through the real file dialogs writes nothing under
// the user's configuration folders, and a settings file left there by another program is
// neither read nor changed: the dialogs start in the current folder.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/startup.h"
#include "conversion/graylevels.h"
#include "ui/mainform.h"
#include "uitest.h"

namespace {

// The folders of the run, made before the application reads its environment.
struct Places {
    QTemporaryDir root;
    QString home;
    QString config;
    QString work;
    QString elsewhere;  // the folder that the planted settings name
};

Places& Here() {
    static Places places;
    return places;
}

const QByteArray& PlantedSettings() {
    static const QByteArray text = "[FileDialog]\nhistory=file://" + Here().elsewhere.toUtf8() +
                                   "\nlastVisited=file://" + Here().elsewhere.toUtf8() +
                                   "\nviewMode=List\n";
    return text;
}

// Every file and folder below `dir`, relative to it.
QStringList Tree(const QString& dir) {
    QStringList entries;
    QDir base(dir);
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        entries << base.relativeFilePath(it.next());
    }
    entries.sort();
    return entries;
}

// What a dialog showed when it came up.
struct Shown {
    QString folder;
    QFileDialog::ViewMode viewMode = QFileDialog::List;
};

// Once `dialog` shows: notes what it shows, types `name` and confirms it.
void Answer(QFileDialog* dialog, const QString& name, Shown* shown) {
    auto* poll = new QTimer(dialog);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, dialog, [=] {
        if (!dialog->isVisible()) {
            return;
        }
        poll->deleteLater();
        poll->stop();
        *shown = {dialog->directory().absolutePath(), dialog->viewMode()};
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    poll->start();
}

}  // namespace

class NoSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void dialogsKeepNothing();
};

void NoSettingsTest::dialogsKeepNothing() {
    const Places& p = Here();
    WriteFile(p.config, QStringLiteral("QtProject.conf"), PlantedSettings());
    WriteBmp(p.work, QStringLiteral("picture.bmp"), Filled(20, 10, qRgb(255, 255, 255)));

    Shown open;
    Shown save;
    std::function<void()> run;
    run = [&] {
        if (MainForm == nullptr || !MainForm->isVisible()) {
            QTimer::singleShot(10, run);
            return;
        }
        // Names relative to the folder that each dialog shows.
        Answer(MainForm->OpenDialog, QStringLiteral("picture.bmp"), &open);
        MainForm->Open1->trigger();
        MainForm->ComboBox->setCurrentIndex(gmBW);
        Answer(MainForm->SaveDialog, QStringLiteral("out.bin"), &save);
        MainForm->Save1->trigger();
        MainForm->Exit1->trigger();
    };
    QTimer::singleShot(0, run);
    QCOMPARE(RunApplication(*qApp), 0);

    // Qt's defaults, not what the planted file says.
    for (const Shown& shown : {open, save}) {
        QCOMPARE(shown.folder, p.work);
        QCOMPARE(shown.viewMode, QFileDialog::Detail);
    }
    QCOMPARE(ReadFile(p.work + QStringLiteral("/out.bin")).size(), 3 * 10);
    QCOMPARE(Tree(p.config), QStringList{"QtProject.conf"});
    QCOMPARE(ReadFile(p.config + QStringLiteral("/QtProject.conf")), PlantedSettings());
    // Caches may come (fonts); configuration may not.
    for (const QString& entry : Tree(p.home)) {
        QVERIFY2(entry == ".cache" || entry.startsWith(".cache/"), qPrintable(entry));
    }
}

int main(int argc, char* argv[]) {
    Places& p = Here();
    if (!p.root.isValid()) {
        qFatal("no temporary folder");
    }
    for (auto [place, name] : {std::pair{&p.home, "home"}, std::pair{&p.config, "config"},
                               std::pair{&p.work, "work"}, std::pair{&p.elsewhere, "elsewhere"}}) {
        *place = QDir(p.root.path()).absoluteFilePath(QString::fromLatin1(name));
        QDir().mkpath(*place);
    }
    qputenv("HOME", p.home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", p.config.toLocal8Bit());
    QDir::setCurrent(p.work);
    QApplication app(argc, argv);
    NoSettingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "nosettings_test.moc"
