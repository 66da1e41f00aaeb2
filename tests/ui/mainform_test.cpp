// The main window on its own: layout, the geometry after loads, the states and their
// transitions, the selector and the views, and the Open and Save commands.
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "app/startup.h"
#include "bmpbytes.h"
#include "conversion/graylevels.h"
#include "ui/aboutdlg.h"
#include "ui/mainform.h"
#include "ui/modalboxes.h"
#include "uitest.h"

namespace {

constexpr QRgb kRed = 0xFFFF0000;

// What the window shows and holds, to tell whether a command changed anything.
struct Snapshot {
    QSize client;
    QPoint pos;
    bool selectorEnabled;
    int selection;
    QStringList visibleViews;
    bool noticeVisible;
    QString status;
    QList<QImage> pictures;
    QList<QSize> pictureSizes;

    bool operator==(const Snapshot&) const = default;
};

QList<ImageView*> Views() {
    return {MainForm->ImageOrg, MainForm->ImageBW, MainForm->ImageG4, MainForm->ImageG8};
}

QStringList VisibleViews() {
    QStringList names;
    for (ImageView* view : Views()) {
        if (view->isVisibleTo(MainForm)) {
            names << view->objectName();
        }
    }
    return names;
}

Snapshot Take() {
    Snapshot s{MainForm->clientSize(),
               MainForm->pos(),
               MainForm->ComboBox->isEnabled(),
               MainForm->ComboBox->currentIndex(),
               VisibleViews(),
               MainForm->Label1->isVisibleTo(MainForm),
               MainForm->StatusBar->simpleText(),
               {},
               {}};
    for (ImageView* view : Views()) {
        s.pictures << view->picture().image();
        s.pictureSizes << QSize(view->picture().width(), view->picture().height());
    }
    return s;
}

// Where a component lies in the client area (below the menu bar).
QRect ClientRect(const QWidget* w) {
    const int menu = MainForm->height() - MainForm->clientSize().height();
    return {w->mapTo(MainForm, QPoint(0, 0)) - QPoint(0, menu), w->size()};
}

}  // namespace

class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layoutAtStartUp();
    void menuToolsAndDialogs();
    void geometryAfterLoads_data();
    void geometryAfterLoads();
    void zeroByteFile();
    void commandSources_data();
    void commandSources();
    void openCancelledChangesNothing();
    void failedLoadChangesNothing_data();
    void failedLoadChangesNothing();
    void fileThatIsNotPlainIsRefused_data();
    void fileThatIsNotPlainIsRefused();
    void loadSwitchesBackWithoutChangeEvent();
    void selectorShowsOneView();
    void viewsShowRenditions();
    void loadedPictureDrawnOpaque();
    void secondPictureReplacesRenditions();
    void iconConversionFails_data();
    void iconConversionFails();
    void crashingMetafileThenGoodPictures();
    void save_data();
    void save();
    void saveOriginalRefused();
    void saveBeforeAnyPicture();
    void saveCancelled();
    void saveFailureReported();
    void saveDialogRefusesMissingFolder_data();
    void saveDialogRefusesMissingFolder();
    void realOpenDialog();
    void exitClosesWindow();

private:
    void open(const QString& path);
    void select(int index);
    void showActive();

    std::unique_ptr<WindowSession> session_;
};

void MainFormTest::initTestCase() {
    SetApplicationIdentity();
}

void MainFormTest::init() {
    session_ = std::make_unique<WindowSession>();
    QVERIFY(session_->dir.isValid());
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
}

void MainFormTest::cleanup() {
    session_.reset();
}

// Runs the Open command with the user confirming `path` in the open dialog.
void MainFormTest::open(const QString& path) {
    session_->modal.fileAnswers.push_back(path);
    MainForm->Open1->trigger();
}

// Picks a selector entry with the keyboard, as the user does.
void MainFormTest::select(int index) {
    QComboBox* box = MainForm->ComboBox;
    while (box->currentIndex() < index) {
        QTest::keyClick(box, Qt::Key_Down);
    }
    while (box->currentIndex() > index) {
        QTest::keyClick(box, Qt::Key_Up);
    }
}

void MainFormTest::showActive() {
    MainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
}

void MainFormTest::layoutAtStartUp() {
    QCOMPARE(MainForm->windowTitle(), QStringLiteral("Penumbrix"));
    QCOMPARE(MainForm->clientSize(), QSize(240, 187));
    QCOMPARE(MainForm->minimumSize(), MainForm->maximumSize());  // a fixed frame
    const Qt::WindowFlags flags = MainForm->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!MainForm->windowIcon().isNull());

    QCOMPARE(ClientRect(MainForm->Panel), QRect(0, 0, 240, 40));
    QCOMPARE(ClientRect(MainForm->ImageOrg), QRect(0, 40, 240, 128));
    QCOMPARE(ClientRect(MainForm->StatusBar), QRect(0, 168, 240, 19));
    QCOMPARE(MainForm->SpeedButton1->geometry(), QRect(8, 8, 25, 25));
    QCOMPARE(MainForm->SpeedButton2->geometry(), QRect(33, 8, 25, 25));
    QCOMPARE(MainForm->Label2->pos(), QPoint(80, 14));
    QCOMPARE(MainForm->Label2->text(), QStringLiteral("Colors:"));
    QCOMPARE(MainForm->ComboBox->geometry(), QRect(120, 10, 113, 21));

    // No picture: the notice over the empty view, the selector disabled with nothing picked.
    QCOMPARE(ClientRect(MainForm->Label1).topLeft(), QPoint(77, 95));
    QCOMPARE(MainForm->Label1->text(), QStringLiteral("No Image Loaded"));
    QVERIFY(MainForm->Label1->isVisible());
    QVERIFY(!MainForm->ComboBox->isEnabled());
    QCOMPARE(MainForm->ComboBox->currentIndex(), -1);
    QCOMPARE(VisibleViews(), QStringList{"ImageOrg"});
    for (ImageView* view : Views()) {
        QVERIFY(view->picture().isNull());
    }
    QCOMPARE(MainForm->StatusBar->simpleText(), QString());

    const QStringList items{"Original", "Black & White", "4 Color Grayscale", "8 Color Grayscale"};
    QCOMPARE(MainForm->ComboBox->count(), items.size());
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(MainForm->ComboBox->itemText(i), items[i]);
    }
    QVERIFY(!MainForm->ComboBox->isEditable());

    // Centred on the screen at its first showing.
    const QRect screen = MainForm->screen()->geometry();
    QCOMPARE(MainForm->frameGeometry().topLeft(),
             QPoint((screen.width() - MainForm->frameGeometry().width()) / 2,
                    (screen.height() - MainForm->frameGeometry().height()) / 2));
}

void MainFormTest::menuToolsAndDialogs() {
    const QList<QAction*> bar = MainForm->MainMenu->actions();
    QCOMPARE(bar.size(), 3);  // the View menu sits between File and About
    QCOMPARE(bar[0]->text(), QStringLiteral("&File"));
    QCOMPARE(bar[1], MainForm->View1->menuAction());
    QCOMPARE(bar[2], MainForm->About1);
    QCOMPARE(MainForm->About1->text(), QStringLiteral("&About"));
    const QList<QAction*> file = MainForm->File1->actions();
    QCOMPARE(file,
             (QList<QAction*>{MainForm->Open1, MainForm->Save1, MainForm->N1, MainForm->Exit1}));
    QCOMPARE(MainForm->Open1->text(), QStringLiteral("&Open"));
    QCOMPARE(MainForm->Open1->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(MainForm->Save1->text(), QStringLiteral("&Save"));
    QCOMPARE(MainForm->Save1->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QVERIFY(MainForm->N1->isSeparator());
    QCOMPARE(MainForm->Exit1->text(), QStringLiteral("E&xit"));

    QCOMPARE(MainForm->SpeedButton1->toolTip(), QStringLiteral("Open"));
    QCOMPARE(MainForm->SpeedButton2->toolTip(), QStringLiteral("Save"));
    for (QToolButton* button : {MainForm->SpeedButton1, MainForm->SpeedButton2}) {
        const QIcon& icon = button->icon();
        const QImage enabled = icon.pixmap(16, 16, QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(16, 16, QIcon::Disabled).toImage();
        QCOMPARE(enabled.size(), QSize(16, 16));
        QVERIFY(enabled != disabled);  // a drawn disabled variant, not the same picture
        QCOMPARE(qAlpha(enabled.pixel(0, 15)), 0);  // the background shows through
    }

    QFileDialog* open = MainForm->OpenDialog;
    QCOMPARE(open->windowTitle(), QStringLiteral("Penumbrix Open"));
    QCOMPARE(open->nameFilters().value(0), QStringLiteral("BMP Files (*.bmp)"));
    QCOMPARE(open->selectedNameFilter(), QStringLiteral("BMP Files (*.bmp)"));
    QCOMPARE(open->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(open->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(open->defaultSuffix(), QString());
    QFileDialog* save = MainForm->SaveDialog;
    QCOMPARE(save->windowTitle(), QStringLiteral("Penumbrix Save"));
    QCOMPARE(save->nameFilters().value(0), QStringLiteral("Picture BIN (*.bin)"));
    QCOMPARE(save->selectedNameFilter(), QStringLiteral("Picture BIN (*.bin)"));
    QCOMPARE(save->acceptMode(), QFileDialog::AcceptSave);
    QVERIFY(!save->testOption(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(save->defaultSuffix(), QString());
}

void MainFormTest::geometryAfterLoads_data() {
    QTest::addColumn<QList<QSize>>("pictures");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QPoint>("origin");

    QTest::newRow("235 wide keeps 240")
        << QList<QSize>{{235, 50}} << QSize(240, 109) << QPoint(2, 0);
    QTest::newRow("236 wide sets 236")
        << QList<QSize>{{236, 50}} << QSize(236, 109) << QPoint(0, 0);
    QTest::newRow("500 then 300") << QList<QSize>{{500, 60}, {300, 60}} << QSize(300, 119)
                                  << QPoint(0, 0);
    QTest::newRow("500 then 100 stays wide, centred")
        << QList<QSize>{{500, 60}, {100, 60}} << QSize(500, 119) << QPoint(200, 0);
    QTest::newRow("100 high") << QList<QSize>{{50, 100}} << QSize(240, 159) << QPoint(95, 0);
    QTest::newRow("tall then short")
        << QList<QSize>{{50, 300}, {50, 10}} << QSize(240, 69) << QPoint(95, 0);
}

void MainFormTest::geometryAfterLoads() {
    QFETCH(QList<QSize>, pictures);
    QFETCH(QSize, client);
    QFETCH(QPoint, origin);

    const QPoint topLeft = MainForm->pos();
    int n = 0;
    for (const QSize& size : pictures) {
        open(WriteBmp(session_->dir.path(), QStringLiteral("p%1.bmp").arg(n++),
                      Filled(size.width(), size.height(), kRed)));
    }
    QVERIFY(session_->modal.boxes.empty());
    QTRY_COMPARE(MainForm->clientSize(), client);
    QCOMPARE(MainForm->pos(), topLeft);  // grows and shrinks to the right and downward

    // The picture area is exactly as tall as the picture, between the panel and status bar.
    const QSize picture = pictures.back();
    QTRY_COMPARE(ClientRect(MainForm->ImageOrg), QRect(0, 40, client.width(), picture.height()));
    QCOMPARE(ClientRect(MainForm->StatusBar), QRect(0, 40 + picture.height(), client.width(), 19));
    QCOMPARE(MainForm->ImageOrg->pictureOrigin(), origin);

    // Drawn unscaled at that place, with the face colour around it.
    const QImage shown = MainForm->ImageOrg->grab().toImage();
    QCOMPARE(shown.pixel(origin), kRed);
    QCOMPARE(shown.pixel(origin + QPoint(picture.width() - 1, picture.height() - 1)), kRed);
    if (origin.x() > 0) {
        const QRgb face = MainForm->ImageOrg->palette().color(QPalette::Window).rgb();
        QCOMPARE(shown.pixel(origin.x() - 1, 0), face);
        QCOMPARE(shown.pixel(origin.x() + picture.width(), picture.height() - 1), face);
    }
}

void MainFormTest::zeroByteFile() {
    open(WriteFile(session_->dir.path(), QStringLiteral("empty.bmp"), {}));
    QVERIFY(session_->modal.boxes.empty());
    QTRY_COMPARE(MainForm->clientSize(), QSize(240, 59));
    QCOMPARE(MainForm->StatusBar->simpleText(), QStringLiteral("Converting To Grayscale...Done"));
    for (ImageView* view : Views()) {
        QCOMPARE(view->picture().width(), 0);
        QCOMPARE(view->picture().height(), 0);
    }
    QVERIFY(MainForm->ImageBW->picture().isBitmap());
    QCOMPARE(MainForm->ComboBox->currentIndex(), 0);
}

void MainFormTest::commandSources_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("dialog");  // the file dialog that ran, if any
    QTest::addColumn<QString>("box");     // the message box that came, if any

    QTest::newRow("Open button") << "SpeedButton1"
                                 << "Penumbrix Open"
                                 << "";
    QTest::newRow("File > Open") << "Open1"
                                 << "Penumbrix Open"
                                 << "";
    QTest::newRow("Ctrl+O") << "Ctrl+O"
                            << "Penumbrix Open"
                            << "";
    QTest::newRow("Save button") << "SpeedButton2"
                                 << ""
                                 << "No Image Loaded";
    QTest::newRow("File > Save") << "Save1"
                                 << ""
                                 << "No Image Loaded";
    QTest::newRow("Ctrl+S") << "Ctrl+S"
                            << ""
                            << "No Image Loaded";
}

void MainFormTest::commandSources() {
    QFETCH(QString, how);
    QFETCH(QString, dialog);
    QFETCH(QString, box);

    showActive();
    if (how == "SpeedButton1") {
        QTest::mouseClick(MainForm->SpeedButton1, Qt::LeftButton);
    } else if (how == "SpeedButton2") {
        QTest::mouseClick(MainForm->SpeedButton2, Qt::LeftButton);
    } else if (how == "Open1") {
        MainForm->Open1->trigger();
    } else if (how == "Save1") {
        MainForm->Save1->trigger();
    } else if (how == "Ctrl+O") {
        QTest::keyClick(MainForm, Qt::Key_O, Qt::ControlModifier);
    } else {
        QTest::keyClick(MainForm, Qt::Key_S, Qt::ControlModifier);
    }
    QCOMPARE(session_->modal.dialogTitles,
             dialog.isEmpty() ? std::vector<QString>{} : std::vector<QString>{dialog});
    QCOMPARE(session_->modal.boxes.size(), box.isEmpty() ? 0u : 1u);
    if (!box.isEmpty()) {
        QCOMPARE(session_->modal.boxes[0].text, box);
    }
}

void MainFormTest::openCancelledChangesNothing() {
    open(WriteBmp(session_->dir.path(), QStringLiteral("a.bmp"), Filled(300, 40, kRed)));
    const Snapshot before = Take();
    session_->modal.fileAnswers.push_back(QString());
    MainForm->Open1->trigger();
    QCOMPARE(session_->modal.dialogTitles.size(), 2u);
    QVERIFY(Take() == before);
    QVERIFY(session_->modal.boxes.empty());
}

void MainFormTest::failedLoadChangesNothing_data() {
    QTest::addColumn<bool>("afterPicture");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    const QByteArray junk("this is not a picture at all");
    const QByteArray crash =
        ReadFile(QStringLiteral(PENUMBRIX_FUZZ_CORPUS "/regress-wmf-text-null.wmf"));
    QVERIFY(!crash.isEmpty());
    QByteArray bmp;  // a real bitmap under a name the loader refuses
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        Filled(4, 4, kRed).save(&buffer, "BMP");
    }
    for (bool after : {false, true}) {
        const char* when = after ? "after a picture" : "first";
        QTest::addRow("not a bitmap, %s", when)
            << after << "bad.bmp" << junk << "Bitmap image is not valid.";
        QTest::addRow("txt, %s", when)
            << after << "photo.txt" << bmp << "Unknown picture file extension (.txt)";
        QTest::addRow("no extension, %s", when)
            << after << "picture" << bmp << "Unknown picture file extension (.)";
        // A metafile that crashes libwmf: the child that draws it dies, not the window.
        QTest::addRow("crashing metafile, %s", when)
            << after << "crash.wmf" << crash << "Metafile is not valid.";
    }
}

void MainFormTest::failedLoadChangesNothing() {
    QFETCH(bool, afterPicture);
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    if (afterPicture) {
        open(WriteBmp(session_->dir.path(), QStringLiteral("good.bmp"), Filled(300, 40, kRed)));
        select(gmG4);  // a load that fails leaves a rendition on show
    }
    const Snapshot before = Take();
    open(WriteFile(session_->dir.path(), name, content));

    QCOMPARE(session_->modal.boxes.size(), 1u);
    QCOMPARE(session_->modal.boxes[0].caption, QStringLiteral("Penumbrix"));
    QCOMPARE(session_->modal.boxes[0].text, message);
    QCOMPARE(session_->modal.boxes[0].icon, QMessageBox::Critical);
    QVERIFY(Take() == before);
}

void MainFormTest::fileThatIsNotPlainIsRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("FIFO without a writer") << "fifo"
                                           << "odd.bmp";
    QTest::newRow("endless device") << "/dev/zero"
                                    << "odd.bmp";
    QTest::newRow("empty device") << "/dev/null"
                                  << "odd.bmp";
    // Through the converter's loader, which would read these to their end.
    QTest::newRow("FIFO named .png") << "fifo"
                                     << "odd.png";
    QTest::newRow("endless device named .gif") << "/dev/zero"
                                               << "odd.gif";
}

void MainFormTest::fileThatIsNotPlainIsRefused() {
    // Such a file may never deliver, or never end: refused at once, as a file that cannot be
    // opened, instead of freezing the window or showing an empty picture.
    QFETCH(QString, kind);
    QFETCH(QString, name);
    const QString path = session_->dir.filePath(name);
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QVERIFY(QFile::link(kind, path));
    }
    open(WriteBmp(session_->dir.path(), QStringLiteral("good.bmp"), Filled(300, 40, kRed)));
    const Snapshot before = Take();
    open(path);

    QCOMPARE(session_->modal.boxes.size(), 1u);
    QCOMPARE(session_->modal.boxes[0].text, QStringLiteral("Cannot open file %1.").arg(path));
    QVERIFY(Take() == before);
}

void MainFormTest::loadSwitchesBackWithoutChangeEvent() {
    open(WriteBmp(session_->dir.path(), QStringLiteral("a.bmp"), Filled(20, 20, kRed)));
    select(gmG8);
    QCOMPARE(VisibleViews(), QStringList{"ImageG8"});

    QSignalSpy changes(MainForm->ComboBox, &QComboBox::activated);
    open(WriteBmp(session_->dir.path(), QStringLiteral("b.bmp"), Filled(30, 30, kRed)));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(MainForm->ComboBox->currentIndex(), 0);
    QCOMPARE(VisibleViews(), QStringList{"ImageOrg"});
    QVERIFY(MainForm->ComboBox->isEnabled());
    QVERIFY(!MainForm->Label1->isVisibleTo(MainForm));
}

void MainFormTest::selectorShowsOneView() {
    open(WriteBmp(session_->dir.path(), QStringLiteral("a.bmp"), Filled(300, 40, kRed)));
    const QSize client = MainForm->clientSize();
    const QString status = MainForm->StatusBar->simpleText();
    QSignalSpy changes(MainForm->ComboBox, &QComboBox::activated);

    const QStringList views{"ImageOrg", "ImageBW", "ImageG4", "ImageG8"};
    for (int index : {1, 2, 3, 2, 1, 0, 3, 0}) {
        select(index);
        QCOMPARE(VisibleViews(), QStringList{views[index]});
        QCOMPARE(MainForm->clientSize(), client);
        QCOMPARE(MainForm->StatusBar->simpleText(), status);
    }
    QVERIFY(changes.count() >= 8);
    QVERIFY(session_->modal.boxes.empty());
}

void MainFormTest::viewsShowRenditions() {
    // Brightness 128 in each pixel: white, 0xC0C0C0 and 0x939393 in the three renditions.
    open(WriteBmp(session_->dir.path(), QStringLiteral("a.bmp"),
                  Filled(40, 30, qRgb(128, 128, 128))));
    const struct {
        int index;
        ImageView* view;
        QRgb color;
    } cases[] = {{gmBW, MainForm->ImageBW, 0xFFFFFFFF},
                 {gmG4, MainForm->ImageG4, 0xFFC0C0C0},
                 {gmG8, MainForm->ImageG8, 0xFF939393}};
    for (const auto& c : cases) {
        select(c.index);
        QCOMPARE(c.view->picture().width(), 40);
        QCOMPARE(c.view->picture().height(), 30);
        const QImage shown = c.view->grab().toImage();
        const QPoint o = c.view->pictureOrigin();
        QCOMPARE(o, QPoint(100, 0));
        QCOMPARE(shown.pixel(o), c.color);
        QCOMPARE(shown.pixel(o + QPoint(39, 29)), c.color);
    }
}

void MainFormTest::loadedPictureDrawnOpaque() {
    // A 32-bit bitmap with an alpha mask: blue, green, red, alpha in each pixel. Transparent
    // and half-transparent pixels show their stored colours, as the renditions read them.
    BmpLayout layout(3, 2, 32, 3);
    layout.headerSize = 124;
    layout.masks = std::array<quint32, 4>{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    const auto bytes = [](std::initializer_list<int> values) {
        QByteArray out;
        for (int v : values) {
            out.append(char(v));
        }
        return out;
    };
    layout.pixels = BottomUp({bytes({50, 100, 200, 0, 50, 100, 200, 128, 1, 2, 3, 255}),
                              bytes({0, 0, 255, 0, 255, 255, 255, 0, 0, 0, 0, 0})});
    open(WriteFile(session_->dir.path(), QStringLiteral("alpha.bmp"), BmpBytes(layout)));
    QVERIFY(session_->modal.boxes.empty());

    const QImage shown = MainForm->ImageOrg->grab().toImage();
    const QPoint o = MainForm->ImageOrg->pictureOrigin();
    const QRgb expected[2][3] = {{qRgb(200, 100, 50), qRgb(200, 100, 50), qRgb(3, 2, 1)},
                                 {qRgb(255, 0, 0), qRgb(255, 255, 255), qRgb(0, 0, 0)}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            QCOMPARE(shown.pixel(o + QPoint(x, y)), expected[y][x]);
        }
    }
    // The white rendition pixel comes from the transparent white one.
    select(gmBW);
    QCOMPARE(MainForm->ImageBW->grab().toImage().pixel(o + QPoint(1, 1)), qRgb(255, 255, 255));
}

void MainFormTest::secondPictureReplacesRenditions() {
    open(WriteBmp(session_->dir.path(), QStringLiteral("a.bmp"), Filled(300, 40, kRed)));
    open(WriteBmp(session_->dir.path(), QStringLiteral("b.bmp"), Filled(17, 9, kRed)));
    for (ImageView* view : {MainForm->ImageBW, MainForm->ImageG4, MainForm->ImageG8}) {
        QCOMPARE(view->picture().width(), 17);
        QCOMPARE(view->picture().height(), 9);
    }
}

void MainFormTest::iconConversionFails_data() {
    QTest::addColumn<bool>("afterBitmap");
    QTest::newRow("first picture") << false;
    QTest::newRow("after a bitmap") << true;
}

void MainFormTest::iconConversionFails() {
    QFETCH(bool, afterBitmap);

    if (afterBitmap) {
        open(WriteBmp(session_->dir.path(), QStringLiteral("a.bmp"), Filled(300, 40, kRed)));
        select(gmG4);
    }
    const Snapshot before = Take();
    const QString path = session_->dir.filePath(QStringLiteral("x.ico"));
    QVERIFY(Filled(16, 16, qRgba(0, 0, 255, 255), QImage::Format_ARGB32).save(path, "ICO"));
    open(path);

    QCOMPARE(session_->modal.boxes.size(), 1u);
    QCOMPARE(session_->modal.boxes[0].caption, QStringLiteral("Penumbrix"));
    QCOMPARE(session_->modal.boxes[0].text,
             QStringLiteral("Can only modify an image if it contains a bitmap."));
    // Conversion failed: the icon is on show at its size, the renditions are as they were.
    QCOMPARE(MainForm->ImageOrg->picture().kind(), Picture::Kind::Icon);
    QCOMPARE(MainForm->clientSize(), QSize(before.client.width(), 16 + 59));
    QCOMPARE(MainForm->StatusBar->simpleText(), QStringLiteral("Converting To Grayscale..."));
    QCOMPARE(MainForm->ComboBox->currentIndex(), 0);
    QVERIFY(MainForm->ComboBox->isEnabled());
    QCOMPARE(VisibleViews(), QStringList{"ImageOrg"});
    QVERIFY(!MainForm->Label1->isVisibleTo(MainForm));
    const Snapshot after = Take();
    QCOMPARE(after.pictures.mid(1), before.pictures.mid(1));
    QCOMPARE(after.pictureSizes.mid(1), before.pictureSizes.mid(1));

    // The selector still offers the renditions, and a save writes from them at the icon's
    // size; a view without a picture writes as white.
    select(gmG4);
    session_->modal.fileAnswers.push_back(session_->dir.filePath(QStringLiteral("out.bin")));
    MainForm->Save1->trigger();
    QCOMPARE(session_->modal.boxes.size(), 1u);
    QCOMPARE(MainForm->StatusBar->simpleText(), QStringLiteral("Saving To File...Done"));
    const QByteArray written = ReadFile(session_->dir.filePath(QStringLiteral("out.bin")));
    QCOMPARE(written.size(), 2 * 16 * 2);
    if (!afterBitmap) {
        QCOMPARE(written, QByteArray(64, '\0'));
    }
}

// After a metafile whose drawing crashes, the window goes on: a bitmap opens and converts,
// and a good metafile is drawn (text and all, as the window has a GUI application).
void MainFormTest::crashingMetafileThenGoodPictures() {
    open(QStringLiteral(PENUMBRIX_FUZZ_CORPUS "/regress-wmf-text-null.wmf"));
    QCOMPARE(session_->modal.boxes.size(), 1u);
    QCOMPARE(session_->modal.boxes[0].text, QStringLiteral("Metafile is not valid."));
    QVERIFY(MainForm->ImageOrg->picture().isNull());
    QVERIFY(MainForm->Label1->isVisibleTo(MainForm));

    open(WriteBmp(session_->dir.path(), QStringLiteral("a.bmp"), Filled(30, 20, kRed)));
    QCOMPARE(session_->modal.boxes.size(), 1u);
    QCOMPARE(MainForm->ImageOrg->picture().width(), 30);
    QCOMPARE(MainForm->StatusBar->simpleText(), QStringLiteral("Converting To Grayscale...Done"));

    open(QStringLiteral(PENUMBRIX_FUZZ_CORPUS "/text.emf"));
    QCOMPARE(session_->modal.boxes.size(), 2u);
    QCOMPARE(session_->modal.boxes[1].text,
             QStringLiteral("Can only modify an image if it contains a bitmap."));
    const Picture& shown = MainForm->ImageOrg->picture();
    QCOMPARE(shown.kind(), Picture::Kind::Metafile);
    QCOMPARE(QSize(shown.width(), shown.height()), QSize(99, 49));
    bool inked = false;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            inked = inked || shown.image().pixelColor(x, y).alpha() != 0;
        }
    }
    QVERIFY(inked);
}

void MainFormTest::save_data() {
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("B&W, nine black") << Grays({{0, 0, 0, 0, 0, 0, 0, 0, 0}}) << int(gmBW)
                                     << "bw.bin" << QByteArray::fromHex("FF80");
    QTest::newRow("4 colors, 10 x 2, name without extension")
        << Grays({{0x00, 0x40, 0x80, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x80, 0x40},
                  {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}})
        << int(gmG4) << "calcpic" << QByteArray::fromHex("AC800040CC400040");
    QTest::newRow("8 colors, three grays")
        << Grays({{0x30, 0x90, 0xD0}}) << int(gmG8) << "g8.bin" << QByteArray::fromHex("60C080");
}

void MainFormTest::save() {
    QFETCH(QImage, picture);
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QByteArray, expected);

    open(WriteBmp(session_->dir.path(), QStringLiteral("a.bmp"), picture));
    select(index);
    // An existing, longer file is replaced as a whole.
    const QString target = WriteFile(session_->dir.path(), name, QByteArray(100, 'x'));
    const Snapshot before = Take();
    session_->modal.fileAnswers.push_back(target);
    QTest::mouseClick(MainForm->SpeedButton2, Qt::LeftButton);

    QCOMPARE(session_->modal.dialogTitles.back(), QStringLiteral("Penumbrix Save"));
    QVERIFY(session_->modal.boxes.empty());
    QCOMPARE(ReadFile(target), expected);
    QCOMPARE(QDir(session_->dir.path()).entryList(QDir::Files).size(), 2);  // nothing beside it
    Snapshot after = Take();
    QCOMPARE(after.status, QStringLiteral("Saving To File...Done"));
    after.status = before.status;
    QVERIFY(after == before);  // only the status text changes
}

void MainFormTest::saveOriginalRefused() {
    open(WriteBmp(session_->dir.path(), QStringLiteral("a.bmp"), Filled(10, 10, kRed)));
    const Snapshot before = Take();
    MainForm->Save1->trigger();

    QCOMPARE(session_->modal.dialogTitles,
             std::vector<QString>{"Penumbrix Open"});  // no save dialog
    QCOMPARE(session_->modal.boxes.size(), 1u);
    const ModalScript::Box& box = session_->modal.boxes[0];
    QCOMPARE(box.caption, QStringLiteral("Error"));
    QCOMPARE(box.text, QStringLiteral("Can only save B&W, 4 and 8 color images."));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.format, Qt::PlainText);  // one ampersand, shown as it is
    QVERIFY(Take() == before);
}

void MainFormTest::saveBeforeAnyPicture() {
    const Snapshot before = Take();
    MainForm->SpeedButton2->click();

    QVERIFY(session_->modal.dialogTitles.empty());
    QCOMPARE(session_->modal.boxes.size(), 1u);
    QCOMPARE(session_->modal.boxes[0].caption, QStringLiteral("Error"));
    QCOMPARE(session_->modal.boxes[0].text, QStringLiteral("No Image Loaded"));
    QCOMPARE(session_->modal.boxes[0].icon, QMessageBox::Critical);
    QVERIFY(Take() == before);
    QVERIFY(QDir(session_->dir.path()).isEmpty());
}

void MainFormTest::saveCancelled() {
    open(WriteBmp(session_->dir.path(), QStringLiteral("a.bmp"), Filled(10, 10, kRed)));
    select(gmBW);
    const Snapshot before = Take();
    session_->modal.fileAnswers.push_back(QString());
    MainForm->Save1->trigger();

    QCOMPARE(session_->modal.dialogTitles.back(), QStringLiteral("Penumbrix Save"));
    QVERIFY(session_->modal.boxes.empty());
    QVERIFY(Take() == before);
    QCOMPARE(QDir(session_->dir.path()).entryList(QDir::Files), QStringList{"a.bmp"});
}

void MainFormTest::saveFailureReported() {
    open(WriteBmp(session_->dir.path(), QStringLiteral("a.bmp"), Filled(10, 10, kRed)));
    select(gmG8);
    const Snapshot before = Take();
    session_->modal.fileAnswers.push_back(
        session_->dir.filePath(QStringLiteral("no/such/folder/out.bin")));
    MainForm->Save1->trigger();

    QCOMPARE(session_->modal.boxes.size(), 1u);
    QCOMPARE(session_->modal.boxes[0].caption, QStringLiteral("Penumbrix"));
    QCOMPARE(session_->modal.boxes[0].text, QStringLiteral("Invalid filename."));
    QVERIFY(Take() == before);  // the failure came before any status text

    // The window stays usable: the next save goes through.
    session_->modal.fileAnswers.push_back(session_->dir.filePath(QStringLiteral("out.bin")));
    MainForm->Save1->trigger();
    QCOMPARE(session_->modal.boxes.size(), 1u);
    QCOMPARE(ReadFile(session_->dir.filePath(QStringLiteral("out.bin"))).size(), 3 * 10 * 2);
}

void MainFormTest::saveDialogRefusesMissingFolder_data() {
    QTest::addColumn<QString>("typed");    // relative to the dialog's folder
    QTest::addColumn<bool>("fullPath");    // typed with the folder's full path before it
    QTest::addColumn<QString>("missing");  // the folder the warning names, relative too

    QTest::newRow("missing folder") << "no/such/out.bin" << true << "no/such";
    QTest::newRow("relative name") << "gone/out.bin" << false << "gone";
    QTest::newRow("a file as the folder") << "a.bmp/out.bin" << false << "a.bmp";
    QTest::newRow("no extension") << "nowhere/calc" << true << "nowhere";
}

void MainFormTest::saveDialogRefusesMissingFolder() {
    QFETCH(QString, typed);
    QFETCH(bool, fullPath);
    QFETCH(QString, missing);

    open(WriteBmp(session_->dir.path(), QStringLiteral("a.bmp"), Filled(10, 10, kRed)));
    select(gmG4);
    const Snapshot before = Take();
    // The real save dialog; message boxes stay recorded.
    Modal().fileDialog = DefaultModalRunners().fileDialog;
    QFileDialog* dialog = MainForm->SaveDialog;
    dialog->setDirectory(session_->dir.path());
    const auto type = [dialog](const QString& text) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name != nullptr);
        name->setText(text);
    };

    // The refused name leaves the dialog open; the user then cancels it.
    bool stayedOpen = false;
    std::function<void()> answer = [&] {
        if (!dialog->isVisible()) {
            QTimer::singleShot(10, answer);
            return;
        }
        type(fullPath ? session_->dir.filePath(typed) : typed);
        QMetaObject::invokeMethod(dialog, "accept");
        stayedOpen = dialog->isVisible();
        dialog->reject();
    };
    QTimer::singleShot(0, answer);
    MainForm->Save1->trigger();

    QVERIFY(stayedOpen);
    QCOMPARE(session_->modal.boxes.size(), 1u);  // the warning, and no error box after it
    const ModalScript::Box& box = session_->modal.boxes[0];
    QCOMPARE(box.caption, QStringLiteral("Penumbrix Save"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.text, QDir::toNativeSeparators(session_->dir.filePath(missing)) +
                           QStringLiteral("\nDirectory not found.\nPlease verify the correct "
                                          "directory name was given."));
    QCOMPARE(QDir(session_->dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"a.bmp"});
    QVERIFY(Take() == before);

    // A name in a folder that exists goes through at once.
    QDir(session_->dir.path()).mkdir(QStringLiteral("sub"));
    answer = [&] {
        if (!dialog->isVisible()) {
            QTimer::singleShot(10, answer);
            return;
        }
        type(QStringLiteral("sub/out.bin"));
        QMetaObject::invokeMethod(dialog, "accept");
    };
    QTimer::singleShot(0, answer);
    MainForm->Save1->trigger();
    QCOMPARE(session_->modal.boxes.size(), 1u);
    QCOMPARE(ReadFile(session_->dir.filePath(QStringLiteral("sub/out.bin"))).size(), 2 * 10 * 2);
}

void MainFormTest::realOpenDialog() {
    // The program's own dialog runner: the real dialog comes up, takes a typed name and
    // returns it; a popup left open over it (a completion list) does not outlive it.
    Modal() = DefaultModalRunners();
    const QString path =
        WriteBmp(session_->dir.path(), QStringLiteral("typed.bmp"), Filled(30, 20, kRed));
    QMenu popup;
    popup.addAction(QStringLiteral("typed.bmp"));
    bool dialogShown = false;
    std::function<void()> answer = [&] {
        if (!MainForm->OpenDialog->isVisible()) {
            QTimer::singleShot(10, answer);
            return;
        }
        dialogShown = true;
        auto* name = MainForm->OpenDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name != nullptr);
        name->setText(path);
        popup.popup(MainForm->OpenDialog->geometry().center());
        QMetaObject::invokeMethod(MainForm->OpenDialog, "accept");
    };
    QTimer::singleShot(0, answer);
    MainForm->Open1->trigger();

    QVERIFY(dialogShown);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QCOMPARE(MainForm->ImageOrg->picture().width(), 30);
    QCOMPARE(MainForm->StatusBar->simpleText(), QStringLiteral("Converting To Grayscale...Done"));
}

void MainFormTest::exitClosesWindow() {
    QVERIFY(MainForm->isVisible());
    MainForm->Exit1->trigger();
    QVERIFY(!MainForm->isVisible());
    QVERIFY(session_->modal.boxes.empty());
}

QTEST_MAIN(MainFormTest)
#include "mainform_test.moc"
