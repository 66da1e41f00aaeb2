// Start-up: the program's identity, the run that ends with the main window, and windows that
// cannot be created.
#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <new>

#include "app/startup.h"
#include "platform/errors/exceptions.h"
#include "ui/aboutdlg.h"
#include "ui/mainform.h"
#include "ui/modalboxes.h"
#include "uitest.h"

namespace {

QApplication& App() {
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

bool AnyWindowVisible() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            return true;
        }
    }
    return false;
}

// Runs `action` once the main window is on screen.
void WhenShown(const std::function<void()>& action) {
    std::function<void()> poll;
    poll = [action, &poll] {
        if (MainForm == nullptr || !MainForm->isVisible()) {
            QTimer::singleShot(10, poll);
            return;
        }
        action();
    };
    QTimer::singleShot(0, poll);
}

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void identity();
    void endsWithZeroWhenMainWindowCloses_data();
    void endsWithZeroWhenMainWindowCloses();
    void failedCreationEndsWithOne_data();
    void failedCreationEndsWithOne();
    void fileOpenedAtStart_data();
    void fileOpenedAtStart();
};

void StartupTest::identity() {
    SetApplicationIdentity();
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Penumbrix"));
    QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("Penumbrix"));
    QCOMPARE(QApplication::applicationVersion(), QStringLiteral(PENUMBRIX_VERSION));
    // Four numbers, as the Windows version resource takes them; never an empty definition.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                .match(QStringLiteral(PENUMBRIX_VERSION))
                .hasMatch());
    QCOMPARE(QApplication::organizationName(), QStringLiteral("Orvalind"));
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.example.Penumbrix"));
    const QImage icon = QApplication::windowIcon().pixmap(32, 32).toImage();
    QCOMPARE(icon.size(), QSize(32, 32));
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);        // transparent around the wheel
    QCOMPARE(icon.pixel(16, 16), qRgb(0, 0, 0));  // the black axle hole at its centre
}

void StartupTest::endsWithZeroWhenMainWindowCloses_data() {
    QTest::addColumn<bool>("byExit");
    QTest::newRow("File > Exit") << true;
    QTest::newRow("close box") << false;
}

void StartupTest::endsWithZeroWhenMainWindowCloses() {
    QFETCH(bool, byExit);

    bool aboutHidden = false;
    bool aboutOwned = false;
    WhenShown([&] {
        aboutHidden = AboutDlg != nullptr && !AboutDlg->isVisible();
        aboutOwned = AboutDlg != nullptr && AboutDlg->parent() == MainForm;
        if (byExit) {
            MainForm->Exit1->trigger();
        } else {
            MainForm->close();
        }
    });
    QCOMPARE(RunApplication(App()), 0);
    QVERIFY(aboutHidden);
    QVERIFY(aboutOwned);
    QCOMPARE(MainForm, nullptr);
    QCOMPARE(AboutDlg, nullptr);
}

void StartupTest::failedCreationEndsWithOne_data() {
    QTest::addColumn<bool>("afterMainForm");
    QTest::addColumn<bool>("inFamily");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("message");

    QTest::newRow("main window, family") << false << true << "EOutOfResources"
                                         << "Out of system resources";
    QTest::newRow("About box, family") << true << true << "EOutOfResources"
                                       << "Out of system resources";
    QTest::newRow("About box, outside") << true << false << "std::bad_alloc"
                                        << "";
}

void StartupTest::failedCreationEndsWithOne() {
    QFETCH(bool, afterMainForm);
    QFETCH(bool, inFamily);
    QFETCH(QString, className);
    QFETCH(QString, message);

    ModalScript modal;
    bool shownBeforeBox = true;
    Modal().messageBox = [&, record = Modal().messageBox](QMessageBox& box) {
        shownBeforeBox = AnyWindowVisible() && !box.isVisible();
        record(box);
    };
    const int code = RunApplication(App(), [&] {
        if (afterMainForm) {
            MainForm = new TMainForm;
        }
        if (inFamily) {
            throw EOutOfResources();
        }
        throw std::bad_alloc();
    });

    QCOMPARE(code, 1);
    QCOMPARE(modal.boxes.size(), 1u);
    QCOMPARE(modal.boxes[0].caption, QStringLiteral("Application Error"));
    QCOMPARE(modal.boxes[0].icon, QMessageBox::Critical);
    QVERIFY2(modal.boxes[0].text.contains(className), qPrintable(modal.boxes[0].text));
    QVERIFY2(modal.boxes[0].text.contains(message), qPrintable(modal.boxes[0].text));
    QVERIFY(!shownBeforeBox);  // the main window never showed
    QVERIFY(!AnyWindowVisible());
    QCOMPARE(MainForm, nullptr);
}

void StartupTest::fileOpenedAtStart_data() {
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("error");
    QTest::newRow("picture") << true << "";
    QTest::newRow("not a bitmap") << false << "Bitmap image is not valid";
}

// A file named at start opens as Open opens it, once the window shows; a failure comes as
// the usual report and the window goes on.
void StartupTest::fileOpenedAtStart() {
    QFETCH(bool, valid);
    QFETCH(QString, error);

    QTemporaryDir dir;
    const QString path =
        valid ? WriteBmp(dir.path(), QStringLiteral("start.bmp"),
                         Filled(300, 20, qRgb(255, 255, 255)))
              : WriteFile(dir.path(), QStringLiteral("start.bmp"), QByteArray(64, 'X'));
    ModalScript modal;
    QString status;
    QSize client;
    bool shownFirst = false;
    Modal().messageBox = [&, record = Modal().messageBox](QMessageBox& box) {
        shownFirst = MainForm->isVisible();
        record(box);
    };
    std::function<void()> whenOpened;
    whenOpened = [&] {
        status = MainForm->StatusBar->simpleText();
        if (status.isEmpty() && modal.boxes.empty()) {
            QTimer::singleShot(10, whenOpened);
            return;
        }
        client = MainForm->clientSize();
        MainForm->close();
    };
    WhenShown(whenOpened);
    QCOMPARE(RunApplication(App(), CreateForms, path), 0);
    QCOMPARE(modal.dialogTitles.size(), 0u);  // no open dialog
    if (valid) {
        QVERIFY(modal.boxes.empty());
        QCOMPARE(status, QStringLiteral("Converting To Grayscale...Done"));
        QCOMPARE(client, QSize(300, 20 + 40 + 19));
    } else {
        QCOMPARE(modal.boxes.size(), 1u);
        QCOMPARE(modal.boxes[0].caption, QStringLiteral("Penumbrix"));
        QCOMPARE(modal.boxes[0].text, error + QLatin1Char('.'));
        QVERIFY(shownFirst);
        QCOMPARE(client, QSize(240, 187));
    }
}

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
