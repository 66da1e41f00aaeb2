#include "ui/mainform.h"

#include <QFileDialog>
#include <algorithm>
#include <array>
#include <optional>

#include "output/picturebin.h"
#include "platform/errors/messages.h"
#include "platform/pictures/pictureloader.h"
#include "ui/aboutdlg.h"
#include "ui/appicon.h"
#include "ui/command.h"
#include "ui/glyph.h"
#include "ui/grayscale.h"
#include "ui/modalboxes.h"
#include "ui/savebin.h"
#include "ui/savedialog.h"
#include "ui/screencenter.h"

TMainForm* MainForm = nullptr;

namespace {

// The client height after a load is the picture's plus these two, whatever the panel and the
// status bar measure, so that the picture area is exactly as tall as the picture.
constexpr int kPanelHeight = 40;
constexpr int kStatusBarHeight = 19;
// A picture wider than this sets the client width; a narrower one leaves it.
constexpr int kWidthThreshold = 235;

// The selector's entries by index, as the form lists them: the picture as loaded, then the
// renditions.
constexpr std::array<TGrayMode, 4> kSelectorEntries{gmOriginal, gmBW, gmG4, gmG8};

int EntryOf(TGrayMode mode) {
    return int(std::find(kSelectorEntries.begin(), kSelectorEntries.end(), mode) -
               kSelectorEntries.begin());
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setupUi(this);
    // A fixed frame with system menu, minimise and close box, and no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(CogIcon());
    SpeedButton1->setIcon(GlyphIcon(QStringLiteral(":/glyphs/open.xpm")));
    SpeedButton2->setIcon(GlyphIcon(QStringLiteral(":/glyphs/save.xpm")));
    // Until a picture is loaded, the window says what the Save command would.
    Label1->setText(MessageText(Message::NoImageLoaded));
    // Labels take the size of their text.
    Label1->adjustSize();
    Label2->adjustSize();

    // Qt's own dialogs on every desktop: they check names as the commands need, and they
    // leave no state with the desktop's file chooser.
    OpenDialog = new QFileDialog(this, QStringLiteral("Penumbrix Open"));
    OpenDialog->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog->setNameFilter(QStringLiteral("BMP Files (*.bmp)"));

    // Asks before replacing a file; no default suffix, so a typed name is used as it is.
    SaveDialog = new SaveFileDialog(this, QStringLiteral("Penumbrix Save"));
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    SaveDialog->setNameFilter(QStringLiteral("Picture BIN (*.bin)"));

    setClientWidth(240);
    setClientHeight(187);

    ConnectCommand(Open1, &QAction::triggered, this, &TMainForm::Open1Click);
    ConnectCommand(ComboBox, &QComboBox::activated, this, &TMainForm::ComboBoxChange);
    ConnectCommand(SpeedButton1, &QToolButton::clicked, this, &TMainForm::SpeedButton1Click);
    ConnectCommand(Exit1, &QAction::triggered, this, &TMainForm::Exit1Click);
    ConnectCommand(SpeedButton2, &QToolButton::clicked, this, &TMainForm::SpeedButton2Click);
    ConnectCommand(Save1, &QAction::triggered, this, &TMainForm::Save1Click);
    ConnectCommand(About1, &QAction::triggered, this, &TMainForm::About1Click);
}

int TMainForm::menuHeight(int width) const {
    return MainMenu->heightForWidth(width);
}

QSize TMainForm::clientSize() const {
    return {width(), height() - menuHeight(width())};
}

void TMainForm::setClientWidth(int width) {
    const int clientHeight = clientSize().height();
    setFixedSize(width, clientHeight + menuHeight(width));
}

void TMainForm::setClientHeight(int height) {
    setFixedSize(width(), height + menuHeight(width()));
}

void TMainForm::showEvent(QShowEvent* event) {
    // Centred on the first showing; left where it is after that.
    if (!testAttribute(Qt::WA_Moved)) {
        CenterOnScreen(this);
    }
    QMainWindow::showEvent(event);
}

std::optional<TGrayMode> TMainForm::selectedMode() const {
    const int entry = ComboBox->currentIndex();
    if (entry < 0 || entry >= int(kSelectorEntries.size())) {
        return std::nullopt;
    }
    return kSelectorEntries[entry];
}

ImageView* TMainForm::viewOf(TGrayMode mode) const {
    switch (mode) {
        case gmBW:
            return ImageBW;
        case gmG4:
            return ImageG4;
        case gmG8:
            return ImageG8;
        default:
            return ImageOrg;
    }
}

void TMainForm::Open1Click(QObject* /*Sender*/) {
    const std::optional<QString> fileName = Modal().fileDialog(*OpenDialog);
    if (!fileName) {
        return;
    }
    // A failed load raises here, before anything in the window has changed.
    document_.loaded = LoadPictureFile(*fileName);
    ImageOrg->setPicture(document_.loaded);
    const int pictureWidth = document_.loaded.width();
    if (pictureWidth > kWidthThreshold) {
        setClientWidth(pictureWidth);
    }
    setClientHeight(document_.loaded.height() + kPanelHeight + kStatusBarHeight);
    for (TGrayMode mode : {gmG8, gmBW, gmG4}) {
        viewOf(mode)->hide();
    }
    ImageOrg->show();
    ComboBox->setEnabled(true);
    ComboBox->setCurrentIndex(EntryOf(gmOriginal));  // no change event: only picks run one
    Label1->hide();
    // The picture and the new size go on screen before the conversion keeps the window busy.
    ImageOrg->repaint();
    repaint();
    ConvertToGrayscale();
}

void TMainForm::ComboBoxChange(QObject* /*Sender*/) {
    for (TGrayMode mode : {gmOriginal, gmG8, gmBW, gmG4}) {
        viewOf(mode)->hide();
    }
    if (const std::optional<TGrayMode> mode = selectedMode()) {
        viewOf(*mode)->show();
    }
}

void TMainForm::SpeedButton1Click(QObject* Sender) {
    Open1Click(Sender);
}

void TMainForm::Exit1Click(QObject* /*Sender*/) {
    close();
}

void TMainForm::SpeedButton2Click(QObject* /*Sender*/) {
    const std::optional<TGrayMode> mode = selectedMode();
    if (mode == gmOriginal) {
        ShowCriticalBox(MessageText(Message::ErrorCaption),
                        MessageText(Message::OnlyRenditionsSave));
        return;
    }
    if (!mode) {
        // Nothing to save yet: say so rather than let the user confirm a save that writes
        // nothing.
        ShowCriticalBox(MessageText(Message::ErrorCaption), MessageText(Message::NoImageLoaded));
        return;
    }
    const std::optional<QString> fileName = Modal().fileDialog(*SaveDialog);
    if (!fileName) {
        return;
    }
    switch (*mode) {
        case gmBW:
            SaveBW(*fileName);
            break;
        case gmG4:
            SaveG4(*fileName);
            break;
        case gmG8:
            SaveG8(*fileName);
            break;
        default:
            break;
    }
}

void TMainForm::Save1Click(QObject* Sender) {
    SpeedButton2Click(Sender);
}

void TMainForm::About1Click(QObject* /*Sender*/) {
    AboutDlg->exec();
}

void TMainForm::convertToGrayscale() {
    StatusBar->setSimpleText(MessageText(Message::ConvertingToGrayscale));
    document_.renditions = ConvertToRenditions(document_.loaded);
    for (TGrayMode mode : kRenditionModes) {
        viewOf(mode)->setPicture(document_.renditions.of(mode));
    }
    StatusBar->setSimpleText(MessageText(Message::ConvertingToGrayscaleDone));
}

void TMainForm::saveRendition(TGrayMode mode, const QString& fileName) {
    WritePictureBin(fileName, document_.renditions.of(mode), mode, document_.loaded.width(),
                    document_.loaded.height(),
                    [this](const QString& text) { StatusBar->setSimpleText(text); });
}
