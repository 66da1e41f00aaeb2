#include "ui/savedialog.h"

#include <QFileInfo>
#include <QMessageBox>

#include "ui/modalboxes.h"

SaveFileDialog::SaveFileDialog(QWidget* parent, const QString& caption)
    : QFileDialog(parent, caption) {
    setOption(QFileDialog::DontUseNativeDialog);  // the check below needs Qt's own dialog
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
}

void SaveFileDialog::accept() {
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
        // Qt's dialog takes any name, also one in a folder that is not there; the writer would
        // only fail later. A name that is itself a folder is Qt's to handle: it opens it.
        const QFileInfo name(files.constFirst());
        const QString folder = name.absolutePath();
        if (!name.isDir() && !QFileInfo(folder).isDir()) {
            // Qt's own text for a folder that is not there, with Qt's translations.
            QMessageBox box(QMessageBox::Warning, windowTitle(),
                            QFileDialog::tr("%1\nDirectory not found.\nPlease verify the "
                                            "correct directory name was given.")
                                .arg(QDir::toNativeSeparators(folder)),
                            QMessageBox::Ok, this);
            box.setTextFormat(Qt::PlainText);
            Modal().messageBox(box);
            return;
        }
    }
    QFileDialog::accept();
}
