// The top-level error report: what it shows for each kind of error that escapes a command,
// what it drops, and that the program goes on afterwards.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>

#include "app/startup.h"
#include "platform/errors/exceptions.h"
#include "ui/command.h"
#include "uitest.h"

namespace {

struct Outsider {};  // an error class outside the family

class EQuietAbort : public EAbort {
public:
    using EAbort::EAbort;
};

// A form with one command, connected as the windows connect theirs.
class CommandForm : public QObject {
public:
    CommandForm() { ConnectCommand(&action, &QAction::triggered, this, &CommandForm::Run); }

    void Run(QObject* Sender) {
        sender = Sender;
        ++runs;
        body();
    }

    QAction action;
    std::function<void()> body = [] {};
    QObject* sender = nullptr;
    int runs = 0;
};

void Raise(const QString& kind, const QString& message) {
    if (kind == "Exception") {
        throw Exception(message);
    }
    if (kind == "EInvalidGraphic") {
        throw EInvalidGraphic(message);
    }
    if (kind == "EReadError") {
        throw EReadError(message);
    }
    if (kind == "EAbort") {
        throw EAbort(message);
    }
    if (kind == "EQuietAbort") {
        throw EQuietAbort(message);
    }
    if (kind == "runtime_error") {
        throw std::runtime_error(message.toStdString());
    }
    if (kind == "int") {
        throw 42;
    }
    throw Outsider{};
}

}  // namespace

class ErrorReportTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void shownWithFullStopRule_data();
    void shownWithFullStopRule();
    void fileErrorsShowTheirMessage();
    void abortIsDropped_data();
    void abortIsDropped();
    void outsideTheFamily_data();
    void outsideTheFamily();
    void manyErrorsInARow();
    void releasesMouseGrab();
    void errorInsideModalLoop();
    void realMessageBox();
};

void ErrorReportTest::initTestCase() {
    SetApplicationIdentity();
}

void ErrorReportTest::shownWithFullStopRule_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ends in a letter") << "Exception"
                                      << "File access denied"
                                      << "File access denied.";
    QTest::newRow("ends in a full stop") << "Exception"
                                         << "Done."
                                         << "Done.";
    QTest::newRow("closing parenthesis") << "EInvalidGraphic"
                                         << "Unknown picture file extension (.jpg)"
                                         << "Unknown picture file extension (.jpg)";
    QTest::newRow("question mark") << "Exception"
                                   << "Really?"
                                   << "Really?.";
    QTest::newRow("digit") << "Exception"
                           << "I/O error 32"
                           << "I/O error 32.";
    QTest::newRow("colon") << "Exception"
                           << "Reason:"
                           << "Reason:.";
    QTest::newRow("slash") << "Exception"
                           << "C:/"
                           << "C:/.";
    QTest::newRow("exclamation mark") << "Exception"
                                      << "Stop!"
                                      << "Stop!";
    QTest::newRow("space") << "Exception"
                           << "Trailing "
                           << "Trailing ";
    QTest::newRow("comma") << "Exception"
                           << "One,"
                           << "One,";
    QTest::newRow("hyphen") << "Exception"
                            << "Dash-"
                            << "Dash-";
    QTest::newRow("line break") << "Exception"
                                << "Two lines\n"
                                << "Two lines\n";
    QTest::newRow("beyond ASCII") << "Exception" << QString::fromUtf8("Caf\u00e9")
                                  << QString::fromUtf8("Caf\u00e9.");
    QTest::newRow("empty") << "Exception"
                           << ""
                           << "";
    QTest::newRow("derived class") << "EReadError"
                                   << "Stream read error"
                                   << "Stream read error.";
    QTest::newRow("markup stays text") << "Exception"
                                       << "Cannot open file /tmp/<b>x</b>"
                                       << "Cannot open file /tmp/<b>x</b>.";
}

void ErrorReportTest::shownWithFullStopRule() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(QString, shown);

    ModalScript modal;
    CommandForm form;
    form.body = [&] { Raise(kind, message); };
    form.action.trigger();

    QCOMPARE(form.runs, 1);
    QCOMPARE(form.sender, &form.action);
    QCOMPARE(modal.boxes.size(), 1u);
    const ModalScript::Box& box = modal.boxes[0];
    QCOMPARE(box.caption, QStringLiteral("Penumbrix"));
    QCOMPARE(box.text, shown);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.format, Qt::PlainText);
}

void ErrorReportTest::fileErrorsShowTheirMessage() {
    ModalScript modal;
    CommandForm form;
    for (int code : {5, 3, 32}) {
        form.body = [code] { throw EInOutError(code); };
        form.action.trigger();
    }
    QCOMPARE(modal.boxes.size(), 3u);
    QCOMPARE(modal.boxes[0].text, QStringLiteral("File access denied."));
    QCOMPARE(modal.boxes[1].text, QStringLiteral("Invalid filename."));
    QCOMPARE(modal.boxes[2].text, QStringLiteral("I/O error 32."));
}

void ErrorReportTest::abortIsDropped_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("EAbort") << "EAbort";
    QTest::newRow("derived from EAbort") << "EQuietAbort";
}

void ErrorReportTest::abortIsDropped() {
    QFETCH(QString, kind);
    ModalScript modal;
    CommandForm form;
    bool after = false;
    form.body = [&] {
        Raise(kind, QStringLiteral("Operation aborted"));
        after = true;
    };
    form.action.trigger();
    QCOMPARE(form.runs, 1);
    QVERIFY(!after);  // the command ended where it raised
    QVERIFY(modal.boxes.empty());
}

void ErrorReportTest::outsideTheFamily_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("message");

    QTest::newRow("std::runtime_error") << "runtime_error"
                                        << "std::runtime_error"
                                        << "boom";
    QTest::newRow("int") << "int"
                         << "int"
                         << "";
    QTest::newRow("a class of its own") << "Outsider"
                                        << "Outsider"
                                        << "";
}

void ErrorReportTest::outsideTheFamily() {
    QFETCH(QString, kind);
    QFETCH(QString, className);
    QFETCH(QString, message);

    ModalScript modal;
    CommandForm form;
    form.body = [&] { Raise(kind, message); };
    form.action.trigger();

    QCOMPARE(modal.boxes.size(), 1u);
    const ModalScript::Box& box = modal.boxes[0];
    QCOMPARE(box.caption, QStringLiteral("Application Error"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY2(box.text.contains(className), qPrintable(box.text));
    QVERIFY2(box.text.contains(message), qPrintable(box.text));

    // The program goes on: the next command runs and its error is reported.
    form.body = [] { throw Exception(QStringLiteral("Next")); };
    form.action.trigger();
    QCOMPARE(modal.boxes.size(), 2u);
    QCOMPARE(modal.boxes[1].text, QStringLiteral("Next."));
}

void ErrorReportTest::manyErrorsInARow() {
    ModalScript modal;
    CommandForm form;
    const QStringList kinds{"Exception", "EAbort", "runtime_error", "EInvalidGraphic"};
    int count = 0;
    form.body = [&] { Raise(kinds[count++ % kinds.size()], QStringLiteral("Again")); };
    for (int i = 0; i < 400; ++i) {
        form.action.trigger();
    }
    QCOMPARE(form.runs, 400);
    QCOMPARE(modal.boxes.size(), 300u);  // each error once; the aborts not at all
    QCOMPARE(modal.boxes[0].text, QStringLiteral("Again."));
    QCOMPARE(modal.boxes[1].caption, QStringLiteral("Application Error"));

    bool ran = false;
    form.body = [&] { ran = true; };
    form.action.trigger();
    QVERIFY(ran);
    QCOMPARE(modal.boxes.size(), 300u);
}

void ErrorReportTest::releasesMouseGrab() {
    ModalScript modal;
    QWidget widget;
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.grabMouse();
    QCOMPARE(QWidget::mouseGrabber(), &widget);

    CommandForm form;
    form.body = [] { throw Exception(QStringLiteral("Grabbed")); };
    form.action.trigger();
    QCOMPARE(modal.boxes.size(), 1u);
    QVERIFY(!modal.boxes[0].mouseGrabbed);
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
}

void ErrorReportTest::errorInsideModalLoop() {
    // A command that fails while a modal box runs its own loop is reported there, once,
    // and the box goes on running until it is closed.
    ModalScript modal;
    CommandForm form;
    form.body = [] { throw Exception(QStringLiteral("Inside")); };
    QDialog dialog;
    bool stillOpen = false;
    QTimer::singleShot(0, &dialog, [&] {
        form.action.trigger();
        stillOpen = dialog.isVisible();
        dialog.accept();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(stillOpen);
    QCOMPARE(modal.boxes.size(), 1u);
    QCOMPARE(modal.boxes[0].text, QStringLiteral("Inside."));
}

void ErrorReportTest::realMessageBox() {
    // With the program's own runners: the real box comes up modally and is answered here.
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool modal = false;
    std::function<void()> answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            QTimer::singleShot(10, answer);
            return;
        }
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        modal = box->isModal();
        box->button(QMessageBox::Ok)->click();
    };
    QTimer::singleShot(0, answer);

    CommandForm form;
    form.body = [] { throw EInOutError(5); };
    form.action.trigger();  // returns once the box has been answered

    QCOMPARE(title, QStringLiteral("Penumbrix"));
    QCOMPARE(text, QStringLiteral("File access denied."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(modal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

QTEST_MAIN(ErrorReportTest)
#include "errorreport_test.moc"
