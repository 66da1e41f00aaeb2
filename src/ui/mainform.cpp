#include "ui/mainform.h"

#include <QClipboard>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <array>
#include <optional>

#include "output/optionnames.h"
#include "output/outputnames.h"
#include "output/picturebin.h"
#include "platform/errors/exceptions.h"
#include "platform/errors/messages.h"
#include "platform/files/fileservices.h"
#include "ui/aboutdlg.h"
#include "ui/appicon.h"
#include "ui/command.h"
#include "ui/errorreport.h"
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

// The selector's entry for the mask, there while the options ask for one.
constexpr int kMaskEntry = 4;

// The save dialog's filters: picture BIN files first, as the Save command always wrote them.
struct SaveFilter {
    const char* filter;
    OutputFormat format;
    Calculator calculator = Calculator::Ti89;  // for calculator variables
};
constexpr SaveFilter kSaveFilters[] = {
    {"Picture BIN (*.bin)", OutputFormat::Bin},
    {"C header (*.h)", OutputFormat::C},
    {"Assembly source (*.asm)", OutputFormat::Asm},
    {"TI-89 picture variables (*.89i *.89g)", OutputFormat::Var, Calculator::Ti89},
    {"TI-92 Plus picture variables (*.9xi *.9xg)", OutputFormat::Var, Calculator::Ti92Plus},
    {"Voyage 200 picture variables (*.v2i *.v2g)", OutputFormat::Var, Calculator::V200},
    {"TI-83 Plus picture variables (*.8xi *.8xg)", OutputFormat::Var, Calculator::Ti83Plus},
    {"TI-84 Plus C SE picture (*.8ci)", OutputFormat::Var, Calculator::Ti84PlusCse},
    {"TI-84 Plus CE image (*.8ca)", OutputFormat::Var, Calculator::Ti84PlusCe}};

const SaveFilter& FilterNamed(const QString& name) {
    for (const SaveFilter& filter : kSaveFilters) {
        if (name == QLatin1String(filter.filter)) {
            return filter;
        }
    }
    return kSaveFilters[0];
}

int EntryOf(TGrayMode mode) {
    return int(std::find(kSelectorEntries.begin(), kSelectorEntries.end(), mode) -
               kSelectorEntries.begin());
}

// The zoom factors that Zoom In and Zoom Out step through.
constexpr std::array<int, 10> kZoomSteps{1, 2, 3, 4, 6, 8, 12, 16, 24, 32};

// "8 x 8 pixels", and for a rendition what its picture BIN file holds: a sheet of tiles holds
// each tile's planes, tile after tile.
QString PictureFacts(TGrayMode mode, QSize size, const SpriteWork& work) {
    const QString pixels = QStringLiteral("%1 x %2 pixels").arg(size.width()).arg(size.height());
    if (mode == gmOriginal) {
        return pixels;
    }
    const PictureFigures figures = FiguresOf(mode, size.width(), size.height(), work);
    const QString tiles =
        figures.isSheet() ? QStringLiteral("%1 tiles, each ").arg(figures.tiles) : QString();
    return QStringLiteral("%1\nPicture BIN: %2%3 plane%4 of %5 rows, %6 bytes per row, %7 bytes")
        .arg(pixels, tiles)
        .arg(figures.planes)
        .arg(figures.planes == 1 ? "" : "s")
        .arg(figures.height)
        .arg(figures.bytesPerRow)
        .arg(qint64(figures.tileSize()) * std::max(1, figures.tiles));
}

// A word of a POSIX shell's command line, quoted where it needs to be.
QString ShellWord(const QString& word) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(word).hasMatch()) {
        return word;
    }
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// What an error that ended a derivation says.
QString ErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        return EOutOfResources().message();
    } catch (...) {
        return LastResortText(error);
    }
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
    QStringList filters;
    for (const SaveFilter& filter : kSaveFilters) {
        filters << QLatin1String(filter.filter);
    }
    SaveDialog->setNameFilters(filters);

    Options = new OptionsPanel(this);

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
    ConnectCommand(Options1, &QAction::triggered, this, &TMainForm::Options1Click);
    ConnectCommand(Options, &OptionsPanel::changed, this, &TMainForm::OptionsChange);
    ConnectCommand(Options, &OptionsPanel::copyCommandLine, this, &TMainForm::CopyCommandLineClick);
    connect(ComboBox, &QComboBox::currentIndexChanged, this, &TMainForm::showSelectedFacts);
    connect(Options, &QDialog::finished, Options1, [this] { Options1->setChecked(false); });
    connect(SaveDialog, &QFileDialog::filterSelected, this, &TMainForm::offerSaveName);
    connect(&derivation_, &Derivation::busyChanged, Options, &OptionsPanel::setBusy);
    connect(&derivation_, &Derivation::derived, this,
            [this](const Sprite& sprite, const SpriteWork& work) {
                RunCommand([&] { derived(sprite, work); });
            });
    connect(&derivation_, &Derivation::failed, this, &TMainForm::derivationFailed);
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

bool TMainForm::maskSelected() const {
    return ComboBox->currentIndex() == kMaskEntry;
}

std::array<ImageView*, 5> TMainForm::views() const {
    return {ImageOrg, ImageBW, ImageG4, ImageG8, ImageMask};
}

QSize TMainForm::shownPictures() const {
    return ImageOrg->shownSize().expandedTo(ImageBW->shownSize());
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
    document_.fileName = fileName;
    document_.size = QSize(document_.loaded.width(), document_.loaded.height());
    ImageOrg->setPicture(document_.loaded);
    fitClientTo(ImageOrg->shownSize());
    PictureScroll->ensureVisible(0, 0);  // a new picture shows from its top-left
    showPictureFacts();
    for (ImageView* view : views()) {
        view->setVisible(view == ImageOrg);
    }
    ComboBox->setEnabled(true);
    ComboBox->setCurrentIndex(EntryOf(gmOriginal));  // no change event: only picks run one
    Label1->hide();
    // The picture and the new size go on screen before the conversion keeps the window busy.
    ImageOrg->repaint();
    repaint();
    ConvertToGrayscale();
}

void TMainForm::ComboBoxChange(QObject* /*Sender*/) {
    for (ImageView* view : views()) {
        view->hide();
    }
    if (maskSelected()) {
        ImageMask->show();
    } else if (const std::optional<TGrayMode> mode = selectedMode()) {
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
    if (!mode && !maskSelected()) {
        // Nothing to save yet: say so rather than let the user confirm a save that writes
        // nothing.
        ShowCriticalBox(MessageText(Message::ErrorCaption), MessageText(Message::NoImageLoaded));
        return;
    }
    const std::optional<QString> fileName = Modal().fileDialog(*SaveDialog);
    if (!fileName) {
        return;
    }
    if (maskSelected() || saveFormat() != OutputFormat::Bin) {
        saveOutput(mode.value_or(gmBW), maskSelected(), saveFormat(), *fileName);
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

void TMainForm::Options1Click(QObject* /*Sender*/) {
    const bool first = !Options->testAttribute(Qt::WA_Moved);
    if (Options1->isChecked() && first) {
        placeOptions();
    }
    Options->setVisible(Options1->isChecked());
    if (Options1->isChecked() && first) {
        // Its frame is only known once the window manager has framed it.
        WhileFraming(Options, [this] { placeOptions(); });
    }
}

void TMainForm::placeOptions() {
    constexpr int kGap = 8;
    Options->adjustSize();
    const QRect area = screen()->availableGeometry();
    const QRect main(windowHandle()->framePosition(), OuterSize(this));
    const QSize outer = OuterSize(Options);
    int left = main.right() + 1 + kGap;
    if (left + outer.width() > area.right() + 1) {
        left = main.left() - kGap - outer.width();  // no room on the right
    }
    left = std::clamp(left, area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
    const int top = std::clamp(main.top(), area.top(),
                               std::max(area.top(), area.bottom() + 1 - outer.height()));
    if (QWindow* handle = Options->windowHandle(); handle != nullptr && Options->isVisible()) {
        handle->setFramePosition({left, top});
    } else {
        Options->move(left, top);  // a window's position counts its frame
    }
}

void TMainForm::OptionsChange(QObject* /*Sender*/) {
    if (ComboBox->currentIndex() >= 0) {  // nothing to derive before a picture
        convertToGrayscale();
    }
}

void TMainForm::CopyCommandLineClick(QObject* /*Sender*/) {
    QGuiApplication::clipboard()->setText(converterCommandLine());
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
    for (ImageView* view : views()) {
        view->setZoom(factor, PixelGrid1->isChecked());
    }
    // Before any picture the window keeps its start-up size.
    if (ComboBox->currentIndex() >= 0) {
        fitClientTo(shownPictures());
    }
}

void TMainForm::showPictureFacts() {
    const QSize loaded(document_.loaded.width(), document_.loaded.height());
    for (TGrayMode mode : {gmOriginal, gmBW, gmG4, gmG8}) {
        const QString facts =
            PictureFacts(mode, mode == gmOriginal ? loaded : document_.size, document_.work);
        viewOf(mode)->setToolTip(facts);
        ComboBox->setItemData(EntryOf(mode), facts, Qt::ToolTipRole);
    }
    if (ComboBox->count() > kMaskEntry) {
        const QString facts = PictureFacts(gmBW, document_.size, document_.work);
        ImageMask->setToolTip(facts);
        ComboBox->setItemData(kMaskEntry, facts, Qt::ToolTipRole);
    }
    showSelectedFacts();
}

void TMainForm::showSelectedFacts() {
    ComboBox->setToolTip(ComboBox->itemData(ComboBox->currentIndex(), Qt::ToolTipRole).toString());
}

void TMainForm::convertToGrayscale() {
    StatusBar->setSimpleText(MessageText(Message::ConvertingToGrayscale));
    const SpriteWork work = Options->work();
    if (work.any()) {
        derivation_.request(document_.loaded, work);
        return;
    }
    derivation_.cancel();  // what the options asked before must not come after this
    const bool hadOptions = document_.work.any();
    document_.renditions = ConvertToRenditions(document_.loaded);
    document_.mask = Picture();
    document_.size = QSize(document_.loaded.width(), document_.loaded.height());
    document_.work = work;
    showRenditions();
    if (hadOptions) {
        fitClientTo(ImageOrg->shownSize());
    }
    Options->setProblem({});
    StatusBar->setSimpleText(MessageText(Message::ConvertingToGrayscaleDone));
}

void TMainForm::derived(const Sprite& sprite, const SpriteWork& work) {
    document_.renditions = sprite.renditions;
    document_.mask = sprite.mask;
    document_.size = QSize(sprite.width, sprite.height);
    document_.work = work;
    showRenditions();
    fitClientTo(shownPictures());
    Options->setProblem({});
    StatusBar->setSimpleText(MessageText(Message::ConvertingToGrayscaleDone));
}

void TMainForm::derivationFailed(std::exception_ptr error) {
    // Told beside the options rather than in a box: a box on every step of a spin box would
    // stand between the user and the option that mends it.
    Options->setProblem(ErrorText(error));
}

void TMainForm::showRenditions() {
    for (TGrayMode mode : kRenditionModes) {
        viewOf(mode)->setPicture(document_.renditions.of(mode));
    }
    ImageMask->setPicture(document_.mask);
    const bool mask = document_.work.mask;
    if (mask && ComboBox->count() == kMaskEntry) {
        ComboBox->addItem(QStringLiteral("Mask"));
    } else if (!mask && ComboBox->count() > kMaskEntry) {
        if (maskSelected()) {
            ComboBox->setCurrentIndex(EntryOf(gmOriginal));
            ComboBoxChange(ComboBox);
        }
        ComboBox->removeItem(kMaskEntry);
    }
    showPictureFacts();
}

void TMainForm::saveRendition(TGrayMode mode, const QString& fileName) {
    const QSize& size = document_.size;
    if (document_.work.sheet(size.width(), size.height())) {
        saveOutput(mode, false, OutputFormat::Bin, fileName);
        return;
    }
    WritePictureBin(fileName, document_.renditions.of(mode), mode, size.width(), size.height(),
                    [this](const QString& text) { StatusBar->setSimpleText(text); });
}

void TMainForm::saveOutput(TGrayMode mode, bool mask, OutputFormat format,
                           const QString& fileName) {
    const QSize& size = document_.size;
    const SpriteBytes made =
        ArrangedSprite(mask ? document_.mask : document_.renditions.of(mode), mode, mask,
                       size.width(), size.height(), document_.work, Arrangement(), {});
    QByteArray bytes = made.bytes;
    if (format == OutputFormat::Var) {
        if (mask || made.figures.isSheet()) {
            throw Exception(MessageText(Message::CalculatorWholePicture));
        }
        const QByteArray picture = QFileInfo(document_.fileName).fileName().toLatin1();
        const CalcTarget target{{saveCalculator(), "main", "penumbrix: " + picture, false},
                                {CalcNameOf(document_.fileName, made.figures.planes), 1}};
        bytes = RenditionCalcFiles(target, mode, made.bytes, size.width(), size.height(), false)
                    .front();
    } else if (format == OutputFormat::C || format == OutputFormat::Asm) {
        const SourceLayout layout{Options->asmStyle()};
        const QString identifier = IdentifierOfFile(fileName, format, layout.style);
        bytes = format == OutputFormat::C
                    ? FormatCHeader(identifier, made.figures, made.bytes, layout)
                    : FormatAsm(identifier, made.figures, made.bytes, layout);
    }
    StatusBar->setSimpleText(MessageText(Message::SavingToFile));
    WriteWholeFile(fileName, bytes, PictureMemoryLimit());
    StatusBar->setSimpleText(MessageText(Message::SavingToFileDone));
}

OutputFormat TMainForm::saveFormat() const {
    return FilterNamed(SaveDialog->selectedNameFilter()).format;
}

Calculator TMainForm::saveCalculator() const {
    return FilterNamed(SaveDialog->selectedNameFilter()).calculator;
}

void TMainForm::offerSaveName() {
    const OutputFormat format = saveFormat();
    // No calculator file holds a mask: its save is refused, so no name is offered for one.
    if (document_.fileName.isEmpty() || (maskSelected() && format == OutputFormat::Var)) {
        return;
    }
    const TGrayMode mode = selectedMode().value_or(gmBW);
    if (maskSelected()) {
        SaveDialog->selectFile(MaskFileName(document_.fileName, format));
    } else if (format == OutputFormat::Var) {
        const bool group = LevelTableOf(mode)->planes > 1 && !IsColour(saveCalculator());
        SaveDialog->selectFile(NameWithoutExtension(document_.fileName) + QLatin1Char('.') +
                               ModeName(mode) + CalcExtension(saveCalculator(), group));
    } else {
        SaveDialog->selectFile(OutputFileName(document_.fileName, mode, format));
    }
}

QString TMainForm::converterCommandLine() const {
    const std::optional<TGrayMode> mode = selectedMode();
    // The mask comes with a rendition: with bw's, the one of a single plane.
    const QString modes = maskSelected()                ? ModeName(gmBW)
                          : mode && *mode != gmOriginal ? ModeName(*mode)
                                                        : QLatin1String(kAllModesName);
    QStringList words{QStringLiteral("penumbrix-convert"), QStringLiteral("-m"), modes};
    const OutputFormat format = saveFormat();
    if (format != OutputFormat::Bin) {
        words << QStringLiteral("-f") << NameOf(kFormats, format);
    }
    if (format == OutputFormat::Asm && Options->asmStyle() != AsmStyle::Tasm) {
        words << QStringLiteral("--asm-style") << NameOf(kAsmStyles, Options->asmStyle());
    }
    if (format == OutputFormat::Var) {
        words << QStringLiteral("--calc") << NameOf(kCalculators, saveCalculator());
    }
    words << SpriteWorkArguments(Options->work());
    words << (document_.fileName.isEmpty() ? QStringLiteral("FILE")
                                           : QFileInfo(document_.fileName).absoluteFilePath());
    for (QString& word : words) {
        word = ShellWord(word);
    }
    return words.join(QLatin1Char(' '));
}
