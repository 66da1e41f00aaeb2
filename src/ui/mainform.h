// The main window: the menu, the tool panel with the Open and Save buttons and the rendition
// selector, four stacked views (the loaded picture and its three renditions, one on show at a
// time; a fifth for the mask when the options ask for one) and the status bar, with the
// picture options in a tool window beside it. Its handlers are the program's commands.
#pragma once

#include <QMainWindow>
#include <array>
#include <exception>
#include <optional>

#include "conversion/graylevels.h"
#include "output/calcvars.h"
#include "output/dataformats.h"
#include "ui/derivation.h"
#include "ui/document.h"
#include "ui/optionspanel.h"
#include "ui_mainform.h"

class QFileDialog;

class TMainForm : public QMainWindow, public Ui::TMainForm {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);

    // The dialogs of the Open and Save commands; each offers the name last chosen in it.
    QFileDialog* OpenDialog;
    QFileDialog* SaveDialog;
    // The picture options, at their defaults until the user changes one.
    OptionsPanel* Options;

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
    // Picture Options: shows or hides the options' tool window.
    void Options1Click(QObject* Sender);
    // An option changed: the renditions are derived again, off the interface thread.
    void OptionsChange(QObject* Sender);
    // The converter's command line that makes what the window shows, on the clipboard.
    void CopyCommandLineClick(QObject* Sender);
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
    // With options set, the renditions are derived in the background and shown when ready; a
    // failure is then told in the options' window.
    void convertToGrayscale();
    // Behind SaveBW, SaveG4 and SaveG8: writes the rendition of `mode` as a picture BIN file at
    // the size of the renditions, with the writer's status texts; a sheet of tiles as the
    // options cut it.
    void saveRendition(TGrayMode mode, const QString& fileName);
    // Writes the rendition of `mode` (or the mask) in `format` as the converter writes it with
    // the same options, with the writer's status texts.
    void saveOutput(TGrayMode mode, bool mask, OutputFormat format, const QString& fileName);
    // The command line of penumbrix-convert that writes what Save would write now.
    QString converterCommandLine() const;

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
    // The options' window, on its first showing: its frame level with the main window's, on
    // its right, or on its left where the screen has no room, and on the screen.
    void placeOptions();
    // What the loaded picture measures and what each picture BIN file of it will hold: on the
    // views, on the selector's entries, and on the selector for the entry on show.
    void showPictureFacts();
    void showSelectedFacts();
    // The mode of the selector's entry; nullopt while it names none (nothing loaded) or the
    // mask.
    std::optional<TGrayMode> selectedMode() const;
    bool maskSelected() const;
    // The view of a mode: ImageOrg for gmOriginal, else its rendition's.
    ImageView* viewOf(TGrayMode mode) const;
    std::array<ImageView*, 5> views() const;
    // What the views need to show the picture and its renditions, which the options may have
    // made larger.
    QSize shownPictures() const;
    // Shows renditions (and a mask) that a conversion made.
    void showRenditions();
    void derived(const Sprite& sprite, const SpriteWork& work);
    void derivationFailed(std::exception_ptr error);
    // The format (and calculator) that the save dialog's chosen filter names.
    OutputFormat saveFormat() const;
    Calculator saveCalculator() const;
    // A name for the file in the save dialog's folder, from the picture's name, the selector's
    // entry and the filter chosen, as the converter names its outputs.
    void offerSaveName();

    Document document_;
    Derivation derivation_;
    QSize wantedClient_;  // the client size asked for, which the screen may have cut
};

// The program's one main window, through which the conversion and the writers reach it.
extern TMainForm* MainForm;
