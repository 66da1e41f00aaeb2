#include "ui/modalboxes.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

ModalRunners DefaultModalRunners() {
    return {
        [](QMessageBox& box) { box.exec(); },
        [](QFileDialog& dialog) -> std::optional<QString> {
            const int result = dialog.exec();
            // A name typed and confirmed with Return can leave the dialog's completion list
            // open after the dialog has gone (seen on X), holding the main window's keyboard.
            QWidget* closed = nullptr;
            while (QWidget* popup = QApplication::activePopupWidget()) {
                if (popup == closed) {
                    break;  // it refuses to close; leave it
                }
                closed = popup;
                popup->close();
            }
            if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
                return std::nullopt;
            }
            return dialog.selectedFiles().constFirst();
        },
    };
}

ModalRunners& Modal() {
    static ModalRunners runners = DefaultModalRunners();
    return runners;
}

void ShowCriticalBox(const QString& caption, const QString& text) {
    // No owner window: the box is application modal and centred on the screen.
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);  // a file name with "<" must not turn into markup
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    Modal().messageBox(box);
}
