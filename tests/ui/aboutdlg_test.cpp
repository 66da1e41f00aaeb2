// The About box: its layout, its keys and results, and where it shows.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/layoutfonts.h"
#include "app/startup.h"
#include "ui/aboutdlg.h"
#include "ui/mainform.h"
#include "uitest.h"

namespace {

// Shows the About box modally, runs `whileOpen` once it is up and active, and gives the
// result of the showing. `whileOpen` has to close the box.
int ShowAbout(const std::function<void()>& whileOpen, bool viaCommand = false) {
    QTimer::singleShot(0, AboutDlg, [whileOpen] {
        // Not qWaitForWindowActive: it counts a window as active while its owner is.
        if (!QTest::qWaitFor([] { return QApplication::activeWindow() == AboutDlg; })) {
            qWarning("the About box did not become active");
        }
        whileOpen();
    });
    int result = -1;
    if (viaCommand) {
        QObject::connect(
            AboutDlg, &QDialog::finished, AboutDlg, [&](int r) { result = r; },
            Qt::SingleShotConnection);
        MainForm->About1->trigger();
    } else {
        result = AboutDlg->exec();
    }
    return result;
}

}  // namespace

class AboutDlgTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layout();
    void labels_data();
    void labels();
    void keys_data();
    void keys();
    void closedByTitleBar();
    void firstShowCentredThenWhereLeft();
    void aboutCommand();

private:
    std::unique_ptr<Forms> forms_;
};

void AboutDlgTest::initTestCase() {
    SetApplicationIdentity();
    AddLayoutFonts();  // as start-up does: the labels are measured in the layout's fonts
}

void AboutDlgTest::init() {
    forms_ = std::make_unique<Forms>();
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
}

void AboutDlgTest::cleanup() {
    forms_.reset();
}

void AboutDlgTest::layout() {
    QVERIFY(!AboutDlg->isVisible());  // hidden until the About command
    QCOMPARE(AboutDlg->windowTitle(), QStringLiteral("About Penumbrix"));
    QCOMPARE(AboutDlg->minimumSize(), QSize(201, 214));
    QCOMPARE(AboutDlg->maximumSize(), QSize(201, 214));
    const Qt::WindowFlags flags = AboutDlg->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // No icon in the title bar: a clear one, so that the application's does not show there.
    const QImage icon = AboutDlg->windowIcon().pixmap(16, 16).toImage();
    QVERIFY(!icon.isNull());
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            QCOMPARE(qAlpha(icon.pixel(x, y)), 0);
        }
    }
    QCOMPARE(AboutDlg->font().family(), QStringLiteral("MS Sans Serif"));

    QCOMPARE(AboutDlg->Bevel1->geometry(), QRect(8, 8, 185, 161));
    QCOMPARE(AboutDlg->Bevel1->frameShape(), QFrame::Box);
    QCOMPARE(AboutDlg->Bevel1->frameShadow(), QFrame::Sunken);

    QCOMPARE(AboutDlg->OKBtn->geometry(), QRect(63, 180, 75, 25));
    QCOMPARE(AboutDlg->OKBtn->text(), QStringLiteral("OK"));
    QVERIFY(AboutDlg->OKBtn->isDefault());
    // OK is the only control that takes the focus.
    for (QWidget* child : AboutDlg->findChildren<QWidget*>()) {
        QCOMPARE(child->focusPolicy() != Qt::NoFocus, child == AboutDlg->OKBtn);
    }
    // The version shown is the program's own.
    QCOMPARE(AboutDlg->Label2->text(),
             QStringLiteral("Version ") + QApplication::applicationVersion());
}

void AboutDlgTest::labels_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("centred");

    // The places of the first four are the design's, for its fonts; the stand-ins measure
    // Label1 and Label4 otherwise, so only the others are checked on the midline.
    QTest::newRow("Label1") << "Label1" << QPoint(25, 24) << "Penumbrix" << 20 << true << ""
                            << false;
    QTest::newRow("Label2") << "Label2" << QPoint(48, 61) << "Version " PENUMBRIX_VERSION << 10
                            << true << "" << true;
    QTest::newRow("Label3") << "Label3" << QPoint(75, 90) << "Coded by" << 8 << true << "" << true;
    QTest::newRow("Label4") << "Label4" << QPoint(45, 104) << "Orvalind" << 16 << true << "Orvalind"
                            << false;
    QTest::newRow("Label5") << "Label5" << QPoint(30, 132) << "Email: orvalind@example.org" << 8
                            << false << "" << true;
    QTest::newRow("Label6") << "Label6" << QPoint(27, 148) << "Homepage: www.example.org" << 8
                            << false << "" << true;
}

void AboutDlgTest::labels() {
    QFETCH(QString, name);
    QFETCH(QPoint, place);
    QFETCH(QString, text);
    QFETCH(int, points);
    QFETCH(bool, bold);
    QFETCH(QString, hint);
    QFETCH(bool, centred);

    const auto* label = AboutDlg->findChild<QLabel*>(name);
    QVERIFY(label != nullptr);
    QCOMPARE(label->pos(), place);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->textFormat(), Qt::PlainText);                // no links
    QCOMPARE(label->font().family(), QStringLiteral("Tahoma"));  // asked for by name
    QCOMPARE(label->font().pointSize(), points);
    QCOMPARE(label->font().bold(), bold);
    QCOMPARE(label->toolTip(), hint);
    QVERIFY(label->autoFillBackground());
    QCOMPARE(label->size(), label->sizeHint());  // as large as its text
    // Centred on the client area's midline, within one pixel, and so inside the frame.
    QVERIFY(label->geometry().left() > AboutDlg->Bevel1->geometry().left());
    QVERIFY(label->geometry().right() < AboutDlg->Bevel1->geometry().right());
    if (!centred) {
        return;
    }
    const double middle = label->x() + label->width() / 2.0;
    QVERIFY2(qAbs(middle - 100.5) <= 1.0,
             qPrintable(QStringLiteral("midpoint %1, width %2").arg(middle).arg(label->width())));
}

void AboutDlgTest::keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");

    QTest::newRow("Enter") << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << false;
}

void AboutDlgTest::keys() {
    QFETCH(int, key);
    QFETCH(bool, closes);

    bool openAfterKey = false;
    QWidget* focus = nullptr;
    const int result = ShowAbout([&] {
        focus = QApplication::focusWidget();
        QTest::keyClick(focus, Qt::Key(key));
        QCoreApplication::processEvents();
        openAfterKey = AboutDlg->isVisible();
        if (openAfterKey) {
            QCOMPARE(QApplication::focusWidget(), AboutDlg->OKBtn);
            AboutDlg->OKBtn->click();
        }
    });
    QCOMPARE(focus, AboutDlg->OKBtn);
    QCOMPARE(openAfterKey, !closes);
    QCOMPARE(result, 1);  // by the key, or by OK afterwards
    QVERIFY(!AboutDlg->isVisible());
}

void AboutDlgTest::closedByTitleBar() {
    const int result = ShowAbout([] { AboutDlg->close(); });
    QCOMPARE(result, 2);
    QVERIFY(!AboutDlg->isVisible());
    QVERIFY(MainForm->isVisible());  // closing the box leaves the program running
}

void AboutDlgTest::firstShowCentredThenWhereLeft() {
    QPoint first;
    ShowAbout([&] {
        first = AboutDlg->frameGeometry().topLeft();
        AboutDlg->move(10, 20);  // the user moves it
        AboutDlg->OKBtn->click();
    });
    const QRect screen = AboutDlg->screen()->geometry();
    const QSize frame = AboutDlg->frameGeometry().size();
    QCOMPARE(first,
             QPoint((screen.width() - frame.width()) / 2, (screen.height() - frame.height()) / 2));

    QPoint second;
    ShowAbout([&] {
        second = AboutDlg->frameGeometry().topLeft();
        AboutDlg->OKBtn->click();
    });
    QCOMPARE(second, QPoint(10, 20));
}

void AboutDlgTest::aboutCommand() {
    const QSize client = MainForm->clientSize();
    const QString status = MainForm->StatusBar->simpleText();
    for (int i = 0; i < 3; ++i) {
        bool modal = false;
        QString title;
        const int result = ShowAbout(
            [&] {
                modal = QApplication::activeModalWidget() == AboutDlg;
                title = AboutDlg->Label1->text();
                AboutDlg->OKBtn->click();
            },
            true);
        QCOMPARE(result, 1);
        QVERIFY(modal);  // the main window takes no input meanwhile
        QCOMPARE(title, QStringLiteral("Penumbrix"));
    }
    QCOMPARE(MainForm->clientSize(), client);
    QCOMPARE(MainForm->StatusBar->simpleText(), status);
    QVERIFY(MainForm->isVisible());
}

QTEST_MAIN(AboutDlgTest)
#include "aboutdlg_test.moc"
