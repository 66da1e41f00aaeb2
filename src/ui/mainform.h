// The main window: the menu, the tool panel with the Open and Save buttons and the rendition
// selector, four stacked views (the loaded picture and its three renditions, one on show at a
// time) and the status bar. Its handlers are the program's commands.
#pragma once

#include <QMainWindow>
#include <optional>

#include "conversion/graylevels.h"
#include "ui/document.h"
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
    // status bar. Setting its size keeps the window's top-left corner in place, but for a
    // window that would reach past the screen's available area: it takes no more than that
    // area, and moves left and up as far as it must to stay inside.
    QSize clientSize() const;
    void setClientWidth(int width);
    void setClientHeight(int height);

    // Open: load a picture, fit the window to it, show it and derive its renditions.
    void Open1Click(QObject* Sender);
    // Open without the dialog: what Open does with the name the dialog returns. Also for a
    // file named on the command line or dropped on the window.
    void openPicture(const QString& fileName);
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
    // Zoom: all four views alike, by whole factors from 1x to 32x; the window follows the
    // zoomed picture as it follows a loaded one.
    void ZoomIn1Click(QObject* Sender);
    void ZoomOut1Click(QObject* Sender);
    void ActualSize1Click(QObject* Sender);
    // The largest factor at which the whole picture fits the screen.
    void FitInWindow1Click(QObject* Sender);
    void PixelGrid1Click(QObject* Sender);
    void setZoom(int factor);

    // Behind ConvertToGrayscale: derives the renditions of the loaded picture and shows them
    // in their views, with its two status texts. Raises what the conversion raises; the status
    // bar then keeps Message::ConvertingToGrayscale and the renditions stay as they were.
    void convertToGrayscale();
    // Behind SaveBW, SaveG4 and SaveG8: writes the rendition of `mode` as a picture BIN file at
    // the size of the loaded picture, with the writer's status texts.
    void saveRendition(TGrayMode mode, const QString& fileName);

protected:
    void showEvent(QShowEvent* event) override;
    // A single local file dropped on the window opens as Open opens it.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int menuHeight(int width) const;
    // The largest client area whose window fits the screen's available area.
    QSize largestClient() const;
    void resizeClient(QSize wanted);
    void keepOnScreen();
    // The geometry rules of a load for a picture shown at `shown`: the client width follows
    // a picture wider than 235, the height always; a picture larger than the screen allows
    // gets room for the scroll bar across it.
    void fitClientTo(QSize shown);
    // What the loaded picture measures and what each picture BIN file of it will hold: on the
    // views, on the selector's entries, and on the selector for the entry on show.
    void showPictureFacts();
    void showSelectedFacts();
    // The mode of the selector's entry; nullopt while it names none (nothing loaded).
    std::optional<TGrayMode> selectedMode() const;
    // The view of a mode: ImageOrg for gmOriginal, else its rendition's.
    ImageView* viewOf(TGrayMode mode) const;

    Document document_;
    QSize wantedClient_;  // the client size asked for, which the screen may have cut
};

// The program's one main window, through which the conversion and the writers reach it.
extern TMainForm* MainForm;
