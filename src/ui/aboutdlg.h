// The About box: the program's name, version and maker in a small fixed dialog with one
// default OK button. A showing returns 1 when closed with OK and 2 when closed through the
// title bar; Escape does nothing.
#pragma once

#include <QDialog>

#include "ui_aboutdlg.h"

class TAboutDlg : public QDialog, public Ui::TAboutDlg {
    Q_OBJECT

public:
    explicit TAboutDlg(QWidget* parent = nullptr);

    // The result of a showing closed through its title bar.
    static constexpr int kClosedResult = 2;

    // Closing by the title bar (close box, Alt+F4, window menu) ends the showing with 2.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

// The program's one About box.
extern TAboutDlg* AboutDlg;
