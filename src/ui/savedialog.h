// The save dialog: Qt's file dialog that takes only a name in an existing folder. A name in a
// folder that does not exist is refused with a warning that names the folder, and the dialog
// stays open.
#pragma once

#include <QFileDialog>

class SaveFileDialog : public QFileDialog {
    Q_OBJECT

public:
    SaveFileDialog(QWidget* parent, const QString& caption);

protected:
    void accept() override;
};
