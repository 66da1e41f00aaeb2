// The main window as users of picture viewers expect it, around what the window does by
// default: every picture format the converter reads, pictures of any size, zoom, what the
// picture BIN files will hold, files dropped on it, Ctrl+Q.
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/startup.h"
#include "ui/mainform.h"
#include "ui/picturefiles.h"
#include "uitest.h"

namespace {

// Drags `urls` onto the picture area and drops them there, as a file manager does; returns
// whether the window took the drop.
bool Drop(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = MainForm->ImageOrg->mapTo(MainForm, QPoint(5, 5));
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(MainForm, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(MainForm, &drop);
    return drop.isAccepted();
}

// `image` in a file format, as bytes.
QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Grays between the levels, so that a format that changed them would change the renditions.
QImage GraySprite() {
    return Grays({{0, 40, 100, 150, 210, 255}, {255, 210, 150, 100, 40, 0}});
}

QRect Available() {
    return MainForm->screen()->availableGeometry();
}

// Where a component lies in the client area (below the menu bar).
QRect ClientRect(const QWidget* w) {
    const int menu = MainForm->height() - MainForm->clientSize().height();
    return {w->mapTo(MainForm, QPoint(0, 0)) - QPoint(0, menu), w->size()};
}

}  // namespace

class ViewerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openFilterListsEveryFormat();
    void formats_data();
    void formats();
    void largePictureStaysOnScreen_data();
    void largePictureStaysOnScreen();
    void growingNearTheCornerMovesBack();
    void zoomSteps();
    void zoomDrawsSquarePixelsAndGrid_data();
    void zoomDrawsSquarePixelsAndGrid();
    void fitInWindow_data();
    void fitInWindow();
    void zoomBeforeAnyPicture();
    void pictureFacts_data();
    void pictureFacts();
    void dropOpens_data();
    void dropOpens();
    void dropOfBrokenFileReported();
    void ctrlQExits();

private:
    void open(const QString& path);
    void openChecker();

    std::unique_ptr<WindowSession> session_;
};

void ViewerTest::initTestCase() {
    SetApplicationIdentity();
}

void ViewerTest::init() {
    session_ = std::make_unique<WindowSession>();
    QVERIFY(session_->dir.isValid());
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
}

void ViewerTest::cleanup() {
    session_.reset();
}

void ViewerTest::openFilterListsEveryFormat() {
    const QStringList filters = MainForm->OpenDialog->nameFilters();
    QCOMPARE(filters.size(), 2);
    QCOMPARE(filters[0], QStringLiteral("BMP Files (*.bmp)"));
    QCOMPARE(MainForm->OpenDialog->selectedNameFilter(), filters[0]);
    QCOMPARE(filters, PictureFileFilters());
    const QStringList patterns = filters[1].section(QLatin1Char('('), 1).chopped(1).split(' ');
    for (const char* extension : {"bmp", "ico", "wmf", "emf", "png", "gif", "jpg", "jpeg", "tga",
                                  "tif", "webp", "pbm", "pgm", "ppm", "xpm", "xbm"}) {
        QVERIFY2(patterns.contains(QStringLiteral("*.") + QLatin1String(extension)), extension);
    }
    QVERIFY(!patterns.contains(QStringLiteral("*.svg")));  // drawings: nothing to convert
}

void ViewerTest::formats_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");  // empty: loads and converts

    const QImage sprite = GraySprite();
    QTest::newRow("PNG") << "sprite.png" << Encoded(sprite, "PNG") << "";
    QTest::newRow("XPM, capital extension") << "sprite.XPM" << Encoded(sprite, "XPM") << "";
    QTest::newRow("PGM") << "sprite.pgm" << Encoded(sprite, "PGM") << "";
    QTest::newRow("TIFF") << "sprite.tif" << Encoded(sprite, "TIFF") << "";
    QTest::newRow("BMP named .png: by content") << "sprite.png" << Encoded(sprite, "BMP") << "";
    QTest::newRow("PNG named .bmp keeps the bitmap's message")
        << "sprite.bmp" << Encoded(sprite, "PNG") << "Bitmap image is not valid.";
    QTest::newRow("junk named .png")
        << "junk.png" << QByteArray("not a picture at all") << "Unknown picture format.";
    QTest::newRow("drawing") << "cog.svg" << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>")
                             << "Unknown picture file extension (.svg)";
    QTest::newRow("other extension")
        << "sprite.psd" << Encoded(sprite, "PNG") << "Unknown picture file extension (.psd)";
}

// Files named with the converter's formats load through its loader, by content, and convert
// as the same picture in a BMP file does; the window's four extensions and unknown ones are
// as before.
void ViewerTest::formats() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    session_->modal.fileAnswers.push_back(WriteFile(session_->dir.path(), name, content));
    MainForm->Open1->trigger();
    if (!message.isEmpty()) {
        QCOMPARE(session_->modal.boxes.size(), 1u);
        QCOMPARE(session_->modal.boxes[0].text, message);
        QVERIFY(MainForm->ImageOrg->picture().isNull());
        return;
    }
    QVERIFY(session_->modal.boxes.empty());
    QCOMPARE(MainForm->StatusBar->simpleText(), QStringLiteral("Converting To Grayscale...Done"));
    const QImage shown = MainForm->ImageG8->picture().image();

    // The same picture from a BMP file.
    session_->modal.fileAnswers.push_back(
        WriteBmp(session_->dir.path(), QStringLiteral("same.bmp"), GraySprite()));
    MainForm->Open1->trigger();
    QCOMPARE(shown, MainForm->ImageG8->picture().image());
}

void ViewerTest::largePictureStaysOnScreen_data() {
    QTest::addColumn<QSize>("beyond");  // how far the picture reaches past the available area
    QTest::addColumn<bool>("across");   // whether a scroll bar runs across
    QTest::addColumn<bool>("down");     // whether one runs down

    QTest::newRow("both ways") << QSize(500, 400) << true << true;
    QTest::newRow("wider") << QSize(100, -300) << true << false;
    QTest::newRow("taller") << QSize(-400, 100) << false << true;
}

// The window never reaches past the screen's available area: the picture scrolls, and the
// panel and status bar stay in sight at their places.
void ViewerTest::largePictureStaysOnScreen() {
    QFETCH(QSize, beyond);
    QFETCH(bool, across);
    QFETCH(bool, down);

    const QSize picture = Available().size() + beyond;
    session_->modal.fileAnswers.push_back(
        WriteBmp(session_->dir.path(), QStringLiteral("large.bmp"),
                 Filled(picture.width(), picture.height(), qRgb(0, 0, 255))));
    MainForm->Open1->trigger();
    QVERIFY(session_->modal.boxes.empty());
    QTRY_VERIFY(Available().contains(MainForm->frameGeometry()));

    const QSize client = MainForm->clientSize();
    QCOMPARE(ClientRect(MainForm->Panel), QRect(0, 0, client.width(), 40));
    QCOMPARE(ClientRect(MainForm->StatusBar), QRect(0, client.height() - 19, client.width(), 19));
    QTRY_COMPARE(MainForm->PictureScroll->horizontalScrollBar()->isVisible(), across);
    QTRY_COMPARE(MainForm->PictureScroll->verticalScrollBar()->isVisible(), down);
    // The picture at its own size, from its top-left; what does not fit scrolls.
    QCOMPARE(MainForm->ImageOrg->pictureOrigin(), QPoint(0, 0));
    QCOMPARE(MainForm->PictureScroll->horizontalScrollBar()->value(), 0);
    const QSize viewport = MainForm->PictureScroll->viewport()->size();
    if (across) {
        QCOMPARE(MainForm->PictureScroll->horizontalScrollBar()->maximum(),
                 picture.width() - viewport.width());
    } else {
        QCOMPARE(viewport.width(), picture.width());  // room made for the bar down
    }
    if (down) {
        QCOMPARE(MainForm->PictureScroll->verticalScrollBar()->maximum(),
                 picture.height() - viewport.height());
    } else {
        QCOMPARE(viewport.height(), picture.height());  // room made for the bar across
    }
}

// A window that would reach past the right and bottom edges moves back; the Part's rule of
// the fixed top-left holds wherever the window fits.
void ViewerTest::growingNearTheCornerMovesBack() {
    const QRect area = Available();
    MainForm->move(area.right() - 300, area.bottom() - 250);
    const QPoint before = MainForm->pos();
    session_->modal.fileAnswers.push_back(WriteBmp(
        session_->dir.path(), QStringLiteral("small.bmp"), Filled(100, 100, qRgb(0, 0, 0))));
    MainForm->Open1->trigger();
    QCOMPARE(MainForm->pos(), before);  // fits: stays
    session_->modal.fileAnswers.push_back(WriteBmp(session_->dir.path(), QStringLiteral("wide.bmp"),
                                                   Filled(400, 300, qRgb(0, 0, 0))));
    MainForm->Open1->trigger();
    QCOMPARE(MainForm->clientSize(), QSize(400, 300 + 40 + 19));
    QTRY_VERIFY(area.contains(MainForm->frameGeometry()));
    QCOMPARE(MainForm->frameGeometry().right(), area.right());
    QCOMPARE(MainForm->frameGeometry().bottom(), area.bottom());
}

void ViewerTest::open(const QString& path) {
    session_->modal.fileAnswers.push_back(path);
    MainForm->Open1->trigger();
    QVERIFY(session_->modal.boxes.empty());
}

// An 8 x 8 checkerboard of black and white pixels.
void ViewerTest::openChecker() {
    QImage checker(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    open(WriteBmp(session_->dir.path(), QStringLiteral("checker.bmp"), checker));
}

// Zoom In and Out step through whole factors from 1x to 32x and stop there; Actual Size goes
// back to 1x; all four views alike, and the window follows the zoomed picture.
void ViewerTest::zoomSteps() {
    openChecker();
    MainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
    const QList<int> in{2, 3, 4, 6, 8, 12, 16, 24, 32, 32};
    for (int factor : in) {
        QTest::keyClick(MainForm, Qt::Key_Plus, Qt::ControlModifier);
        for (ImageView* view :
             {MainForm->ImageOrg, MainForm->ImageBW, MainForm->ImageG4, MainForm->ImageG8}) {
            QCOMPARE(view->zoom(), factor);
        }
        const int side = 8 * factor;
        QCOMPARE(MainForm->clientSize(), QSize(std::max(240, side), side + 40 + 19));
    }
    QTest::keyClick(MainForm, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(MainForm->ImageG8->zoom(), 24);
    QTest::keyClick(MainForm, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(MainForm->ImageG8->zoom(), 1);
    QTest::keyClick(MainForm, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(MainForm->ImageOrg->zoom(), 1);
    QCOMPARE(MainForm->clientSize().height(), 8 + 40 + 19);
    QCOMPARE(MainForm->StatusBar->simpleText(), QStringLiteral("Converting To Grayscale...Done"));
}

void ViewerTest::zoomDrawsSquarePixelsAndGrid_data() {
    QTest::addColumn<int>("factor");
    QTest::addColumn<bool>("gridAsked");
    QTest::addColumn<bool>("gridDrawn");

    QTest::newRow("16x with grid") << 16 << true << true;
    QTest::newRow("8x with grid") << 8 << true << true;
    QTest::newRow("16x, grid off") << 16 << false << false;
    QTest::newRow("6x: no grid below 8x") << 6 << true << false;
}

// Nearest neighbour: every screen pixel of a picture pixel's square has exactly its colour,
// but for the grid along the square's first row and column.
void ViewerTest::zoomDrawsSquarePixelsAndGrid() {
    QFETCH(int, factor);
    QFETCH(bool, gridAsked);
    QFETCH(bool, gridDrawn);

    openChecker();
    if (MainForm->PixelGrid1->isChecked() != gridAsked) {
        MainForm->PixelGrid1->trigger();
    }
    MainForm->setZoom(factor);
    QTRY_COMPARE(MainForm->ImageOrg->size(), QSize(std::max(240, 8 * factor), 8 * factor));
    const QImage shown = MainForm->ImageOrg->grab().toImage();
    const QPoint origin = MainForm->ImageOrg->pictureOrigin();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const QRgb color = (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            const QPoint square = origin + QPoint(x * factor, y * factor);
            QCOMPARE(shown.pixel(square + QPoint(1, 1)), color);
            QCOMPARE(shown.pixel(square + QPoint(factor - 1, factor - 1)), color);
            QCOMPARE(shown.pixel(square) != color, gridDrawn);
        }
    }
}

void ViewerTest::fitInWindow_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("sprite");  // small enough for the largest factor

    QTest::newRow("sprite") << QSize(8, 8) << true;
    QTest::newRow("photo larger than the screen: 1x") << QSize(1000, 700) << false;
    QTest::newRow("in between") << QSize(60, 40) << false;
}

// The largest factor at which the whole window fits the screen, never below 1x.
void ViewerTest::fitInWindow() {
    QFETCH(QSize, picture);
    QFETCH(bool, sprite);

    open(WriteBmp(session_->dir.path(), QStringLiteral("p.bmp"),
                  Filled(picture.width(), picture.height(), qRgb(9, 9, 9))));
    MainForm->FitInWindow1->trigger();
    const int factor = MainForm->ImageOrg->zoom();
    if (sprite) {
        QCOMPARE(factor, 32);
    }
    const QRect area = Available();
    QTRY_VERIFY(area.contains(MainForm->frameGeometry()));
    if (factor > 1) {  // zoomed to fit: the whole picture in sight, no scrolling
        QCOMPARE(MainForm->PictureScroll->viewport()->height(), picture.height() * factor);
        QVERIFY(!MainForm->PictureScroll->horizontalScrollBar()->isVisible());
    }
    if (factor < 32) {  // one more would not fit
        const QSize next = picture * (factor + 1);
        const int menu = MainForm->height() - MainForm->clientSize().height();
        QVERIFY(next.width() > area.width() || next.height() + 40 + 19 + menu > area.height());
    }
}

void ViewerTest::zoomBeforeAnyPicture() {
    MainForm->ZoomIn1->trigger();
    MainForm->FitInWindow1->trigger();
    QCOMPARE(MainForm->clientSize(), QSize(240, 187));
    QVERIFY(MainForm->Label1->isVisible());
}

void ViewerTest::pictureFacts_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("facts");

    QTest::newRow("Original") << 0 << "10 x 3 pixels";
    QTest::newRow("Black & White")
        << 1 << "10 x 3 pixels\nPicture BIN: 1 plane of 3 rows, 2 bytes per row, 6 bytes";
    QTest::newRow("4 Color Grayscale")
        << 2 << "10 x 3 pixels\nPicture BIN: 2 planes of 3 rows, 2 bytes per row, 12 bytes";
    QTest::newRow("8 Color Grayscale")
        << 3 << "10 x 3 pixels\nPicture BIN: 3 planes of 3 rows, 2 bytes per row, 18 bytes";
}

// The size and, for a rendition, its picture BIN file's rows and bytes: on the picture where
// the pointer rests, and on the selector; the status bar keeps its own texts.
void ViewerTest::pictureFacts() {
    QFETCH(int, mode);
    QFETCH(QString, facts);

    open(WriteBmp(session_->dir.path(), QStringLiteral("p.bmp"), Filled(10, 3, qRgb(0, 0, 0))));
    QComboBox* box = MainForm->ComboBox;
    box->setFocus();
    while (box->currentIndex() < mode) {
        QTest::keyClick(box, Qt::Key_Down);
    }
    const QList<ImageView*> views{MainForm->ImageOrg, MainForm->ImageBW, MainForm->ImageG4,
                                  MainForm->ImageG8};
    QVERIFY(views[mode]->isVisibleTo(MainForm));
    QCOMPARE(views[mode]->toolTip(), facts);
    QCOMPARE(box->toolTip(), facts);
    QCOMPARE(box->itemData(mode, Qt::ToolTipRole).toString(), facts);
    QCOMPARE(MainForm->StatusBar->simpleText(), QStringLiteral("Converting To Grayscale...Done"));
}

void ViewerTest::dropOpens_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("taken");

    QTest::newRow("one picture") << "one" << true;
    QTest::newRow("one PNG") << "png" << true;
    QTest::newRow("two pictures") << "two" << false;
    QTest::newRow("a web address") << "web" << false;
}

void ViewerTest::dropOpens() {
    QFETCH(QString, what);
    QFETCH(bool, taken);

    const QString path = WriteBmp(session_->dir.path(), QStringLiteral("dropped.bmp"),
                                  Filled(300, 30, qRgb(0, 0, 0)));
    const QUrl file = QUrl::fromLocalFile(path);
    const QList<QUrl> urls = what == "one" || what == "png" ? QList<QUrl>{file}
                             : what == "two"                ? QList<QUrl>{file, file}
                                             : QList<QUrl>{QUrl("https://example.org/a.bmp")};
    QCOMPARE(Drop(urls), taken);
    if (taken) {
        QTRY_COMPARE(MainForm->ImageOrg->picture().width(), 300);
        QCOMPARE(MainForm->clientSize(), QSize(300, 30 + 40 + 19));
        QCOMPARE(MainForm->StatusBar->simpleText(),
                 QStringLiteral("Converting To Grayscale...Done"));
    } else {
        QTest::qWait(20);
        QVERIFY(MainForm->ImageOrg->picture().isNull());
    }
    QVERIFY(session_->modal.dialogTitles.empty());  // never through the open dialog
    QVERIFY(session_->modal.boxes.empty());
}

void ViewerTest::dropOfBrokenFileReported() {
    const QString path =
        WriteFile(session_->dir.path(), QStringLiteral("broken.bmp"), QByteArray(64, 'X'));
    QVERIFY(Drop({QUrl::fromLocalFile(path)}));
    QTRY_COMPARE(session_->modal.boxes.size(), 1u);
    QCOMPARE(session_->modal.boxes[0].caption, QStringLiteral("Penumbrix"));
    QCOMPARE(session_->modal.boxes[0].text, QStringLiteral("Bitmap image is not valid."));
    QCOMPARE(MainForm->clientSize(), QSize(240, 187));
    QVERIFY(MainForm->Label1->isVisible());
}

void ViewerTest::ctrlQExits() {
    QCOMPARE(MainForm->Exit1->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    MainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
    QTest::keyClick(MainForm, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!MainForm->isVisible());
    QVERIFY(session_->modal.boxes.empty());
}

QTEST_MAIN(ViewerTest)
#include "viewer_test.moc"
