#include "ui/mainform.h"

#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <array>
#include <optional>

#include "output/picturebin.h"
#include "platform/errors/messages.h"
#include "ui/aboutdlg.h"
#include "ui/appicon.h"
#include "ui/command.h"
#include "ui/glyph.h"
#include "ui/grayscale.h"
#include "ui/modalboxes.h"
#include "ui/picturefiles.h"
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

// The zoom factors that Zoom In and Zoom Out step through.
constexpr std::array<int, 10> kZoomSteps{1, 2, 3, 4, 6, 8, 12, 16, 24, 32};

// "8 x 8 pixels", and for a rendition what its picture BIN file holds.
QString PictureFacts(TGrayMode mode, int width, int height) {
    const QString size = QStringLiteral("%1 x %2 pixels").arg(width).arg(height);
    if (mode == gmOriginal) {
        return size;
    }
    const int planes = LevelTableOf(mode)->planes;
    return QStringLiteral("%1\nPicture BIN: %2 plane%3 of %4 rows, %5 bytes per row, %6 bytes")
        .arg(size)
        .arg(planes)
        .arg(planes == 1 ? "" : "s")
        .arg(height)
        .arg(PictureBinBytesPerRow(width))
        .arg(PictureBinSize(mode, width, height));
}

// The one local file that a drag carries, or an empty name when it carries anything else.
QString DroppedFile(const QMimeData* data) {
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) {
        return {};
    }
    return urls.front().toLocalFile();
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setupUi(this);
    setAcceptDrops(true);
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
    OpenDialog->setNameFilters(PictureFileFilters());  // the first, BMP files, selected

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
    ConnectCommand(ZoomIn1, &QAction::triggered, this, &TMainForm::ZoomIn1Click);
    ConnectCommand(ZoomOut1, &QAction::triggered, this, &TMainForm::ZoomOut1Click);
    ConnectCommand(ActualSize1, &QAction::triggered, this, &TMainForm::ActualSize1Click);
    ConnectCommand(FitInWindow1, &QAction::triggered, this, &TMainForm::FitInWindow1Click);
    ConnectCommand(PixelGrid1, &QAction::triggered, this, &TMainForm::PixelGrid1Click);
    connect(ComboBox, &QComboBox::currentIndexChanged, this, &TMainForm::showSelectedFacts);
}

int TMainForm::menuHeight(int width) const {
    return MainMenu->heightForWidth(width);
}

QSize TMainForm::clientSize() const {
    return {width(), height() - menuHeight(width())};
}

void TMainForm::setClientWidth(int width) {
    resizeClient({width, clientSize().height()});
}

void TMainForm::setClientHeight(int height) {
    resizeClient({width(), height});
}

QSize TMainForm::largestClient() const {
    const QRect area = screen()->availableGeometry();
    const QSize frame = OuterSize(this) - size();  // none until a window manager frames it
    const int width = area.width() - frame.width();
    return {width, area.height() - frame.height() - menuHeight(width)};
}

void TMainForm::resizeClient(QSize wanted) {
    wantedClient_ = wanted;
    const QSize client = wanted.boundedTo(largestClient());
    setFixedSize(client.width(), client.height() + menuHeight(client.width()));
    keepOnScreen();
}

void TMainForm::keepOnScreen() {
    const QRect area = screen()->availableGeometry();
    const QSize frame = OuterSize(this);
    // Right and bottom edges first, then left and top, which win where both cannot be had.
    const int left = std::max(area.left(), std::min(x(), area.right() + 1 - frame.width()));
    const int top = std::max(area.top(), std::min(y(), area.bottom() + 1 - frame.height()));
    if (QPoint(left, top) != pos()) {
        move(left, top);
    }
}

void TMainForm::fitClientTo(QSize shown) {
    QSize wanted(shown.width() > kWidthThreshold ? shown.width() : clientSize().width(),
                 shown.height() + kPanelHeight + kStatusBarHeight);
    const QSize largest = largestClient();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (wanted.width() > largest.width()) {
        wanted.rheight() += bar;
    }
    if (wanted.height() > largest.height()) {
        wanted.rwidth() += bar;
    }
    resizeClient(wanted);
}

void TMainForm::showEvent(QShowEvent* event) {
    // Centred on the first showing; left where it is after that.
    if (!testAttribute(Qt::WA_Moved)) {
        CenterOnScreen(this);
        // The limit of the client area counts the frame: a picture opened before the window
        // was framed is fitted again.
        WhileFraming(this, [this] {
            resizeClient(wantedClient_);
            CenterOnScreen(this);
        });
    }
    QMainWindow::showEvent(event);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void TMainForm::dropEvent(QDropEvent* event) {
    const QString fileName = DroppedFile(event->mimeData());
    if (fileName.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // After the drop has been answered, so that the dragging program is not kept waiting
    // behind an error box.
    QTimer::singleShot(0, this, [this, fileName] { RunCommand([&] { openPicture(fileName); }); });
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
    if (fileName) {
        openPicture(*fileName);
    }
}

void TMainForm::openPicture(const QString& fileName) {
    // A failed load raises here, before anything in the window has changed.
    document_.loaded = LoadWindowPicture(fileName);
    ImageOrg->setPicture(document_.loaded);
    fitClientTo(ImageOrg->shownSize());
    PictureScroll->ensureVisible(0, 0);  // a new picture shows from its top-left
    showPictureFacts();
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

void TMainForm::ZoomIn1Click(QObject* /*Sender*/) {
    const auto next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), ImageOrg->zoom());
    setZoom(next == kZoomSteps.end() ? kZoomSteps.back() : *next);
}

void TMainForm::ZoomOut1Click(QObject* /*Sender*/) {
    const auto at = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), ImageOrg->zoom());
    setZoom(at == kZoomSteps.begin() ? kZoomSteps.front() : *(at - 1));
}

void TMainForm::ActualSize1Click(QObject* /*Sender*/) {
    setZoom(1);
}

void TMainForm::FitInWindow1Click(QObject* /*Sender*/) {
    const QSize picture(document_.loaded.width(), document_.loaded.height());
    const QSize room = largestClient() - QSize(0, kPanelHeight + kStatusBarHeight);
    int factor = kZoomSteps.back();
    while (factor > 1 &&
           (picture.width() * factor > room.width() || picture.height() * factor > room.height())) {
        --factor;
    }
    setZoom(factor);
}

void TMainForm::PixelGrid1Click(QObject* /*Sender*/) {
    setZoom(ImageOrg->zoom());
}

void TMainForm::setZoom(int factor) {
    factor = std::clamp(factor, kZoomSteps.front(), kZoomSteps.back());
    for (TGrayMode mode : {gmOriginal, gmBW, gmG4, gmG8}) {
        viewOf(mode)->setZoom(factor, PixelGrid1->isChecked());
    }
    // Before any picture the window keeps its start-up size.
    if (ComboBox->currentIndex() >= 0) {
        fitClientTo(ImageOrg->shownSize());
    }
}

void TMainForm::showPictureFacts() {
    for (TGrayMode mode : {gmOriginal, gmBW, gmG4, gmG8}) {
        const QString facts =
            PictureFacts(mode, document_.loaded.width(), document_.loaded.height());
        viewOf(mode)->setToolTip(facts);
        ComboBox->setItemData(EntryOf(mode), facts, Qt::ToolTipRole);
    }
    showSelectedFacts();
}

void TMainForm::showSelectedFacts() {
    ComboBox->setToolTip(ComboBox->itemData(ComboBox->currentIndex(), Qt::ToolTipRole).toString());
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
