#include "ui/aboutdlg.h"

#include <QKeyEvent>
#include <QPixmap>

#include "ui/screencenter.h"

TAboutDlg* AboutDlg = nullptr;

namespace {

// A window without an icon of its own takes the application's; a clear one leaves the title
// bar without any.
QIcon ClearIcon() {
    QPixmap clear(16, 16);
    clear.fill(Qt::transparent);
    return QIcon(clear);
}

}  // namespace

TAboutDlg::TAboutDlg(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    // The form holds the wording, the build the number.
    Label2->setText(Label2->text().arg(QStringLiteral(PENUMBRIX_VERSION)));
    // A dialog frame with a caption and a close button only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(ClearIcon());
    // Labels take the size of their text and grow to the right from their left edge.
    for (QLabel* label : {Label1, Label2, Label3, Label4, Label5, Label6}) {
        label->adjustSize();
    }
}

void TAboutDlg::reject() {
    done(kClosedResult);
}

void TAboutDlg::keyPressEvent(QKeyEvent* event) {
    // There is no cancel button: Escape leaves the box open.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAboutDlg::showEvent(QShowEvent* event) {
    // Centred on the screen the first time; where it was left every time after.
    if (!testAttribute(Qt::WA_Moved)) {
        CenterOnFirstShowing(this);
    }
    QDialog::showEvent(event);
}
