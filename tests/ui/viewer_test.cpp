// The main window as users of picture viewers expect it, around what the window does by
// default: files dropped on it, Ctrl+Q.
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/startup.h"
#include "ui/mainform.h"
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

}  // namespace

class ViewerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dropOpens_data();
    void dropOpens();
    void dropOfBrokenFileReported();
    void ctrlQExits();

private:
    std::unique_ptr<Forms> forms_;
    std::unique_ptr<ModalScript> modal_;
    std::unique_ptr<QTemporaryDir> dir_;
};

void ViewerTest::initTestCase() {
    SetApplicationIdentity();
}

void ViewerTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    modal_ = std::make_unique<ModalScript>();
    forms_ = std::make_unique<Forms>();
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
}

void ViewerTest::cleanup() {
    forms_.reset();
    modal_.reset();
    dir_.reset();
}

void ViewerTest::dropOpens_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("taken");

    QTest::newRow("one picture") << "one" << true;
    QTest::newRow("two pictures") << "two" << false;
    QTest::newRow("a web address") << "web" << false;
}

void ViewerTest::dropOpens() {
    QFETCH(QString, what);
    QFETCH(bool, taken);

    const QString path =
        WriteBmp(dir_->path(), QStringLiteral("dropped.bmp"), Filled(300, 30, qRgb(0, 0, 0)));
    const QUrl file = QUrl::fromLocalFile(path);
    const QList<QUrl> urls = what == "one"   ? QList<QUrl>{file}
                             : what == "two" ? QList<QUrl>{file, file}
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
    QVERIFY(modal_->dialogTitles.empty());  // never through the open dialog
    QVERIFY(modal_->boxes.empty());
}

void ViewerTest::dropOfBrokenFileReported() {
    const QString path = WriteFile(dir_->path(), QStringLiteral("broken.bmp"), QByteArray(64, 'X'));
    QVERIFY(Drop({QUrl::fromLocalFile(path)}));
    QTRY_COMPARE(modal_->boxes.size(), 1u);
    QCOMPARE(modal_->boxes[0].caption, QStringLiteral("Penumbrix"));
    QCOMPARE(modal_->boxes[0].text, QStringLiteral("Bitmap image is not valid."));
    QCOMPARE(MainForm->clientSize(), QSize(240, 187));
    QVERIFY(MainForm->Label1->isVisible());
}

void ViewerTest::ctrlQExits() {
    QCOMPARE(MainForm->Exit1->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    MainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
    QTest::keyClick(MainForm, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!MainForm->isVisible());
    QVERIFY(modal_->boxes.empty());
}

QTEST_MAIN(ViewerTest)
#include "viewer_test.moc"
