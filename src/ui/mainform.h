// The main window: the menu, the tool panel with the Open and Save buttons and the rendition
// selector, four stacked views (the loaded picture and its three renditions, one on show at a
// time) and the status bar. Its handlers are the program's commands.
#pragma once

#include <QMainWindow>

#include "ui_mainform.h"

class QFileDialog;

class TMainForm : public QMainWindow, public Ui::TMainForm {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);

    // The dialogs of the Open and Save commands; each offers the name last chosen in it.
    QFileDialog* OpenDialog;
    QFileDialog* SaveDialog;

    // The client area: the window below its menu bar, holding the panel, the views and the
    // status bar. Setting its size keeps the window's top-left corner in place.
    QSize clientSize() const;
    void setClientWidth(int width);
    void setClientHeight(int height);

    // Open: load a picture, fit the window to it, show it and derive its renditions.
    void Open1Click(QObject* Sender);
    // Switch view: show the view that the selector names.
    void ComboBoxChange(QObject* Sender);
    void SpeedButton1Click(QObject* Sender);
    // Exit: close the window, which ends the program.
    void Exit1Click(QObject* Sender);
    // Save: write the rendition on show as a picture BIN file.
    void SpeedButton2Click(QObject* Sender);
    void Save1Click(QObject* Sender);
    // About: the About box, modally.
    void About1Click(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;

private:
    int menuHeight(int width) const;
};

// The program's one main window, through which the conversion and the writers reach the views
// and the status bar.
extern TMainForm* MainForm;
