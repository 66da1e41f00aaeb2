#include "ui/optionspanel.h"

#include <QColor>
#include <QColorDialog>
#include <array>

#include "output/optionnames.h"

namespace {

// The entries of the boxes, in their order in the form.
constexpr std::array<Dither, 4> kDithers{Dither::None, Dither::FloydSteinberg, Dither::Atkinson,
                                         Dither::Ordered};
enum SizeEntry { AsItIs, Fit, Fill, Pad };

template <typename T, std::size_t N>
void AddNames(QComboBox* box, const Named<T> (&table)[N]) {
    for (const Named<T>& entry : table) {
        box->addItem(QLatin1String(entry.name));
    }
}

}  // namespace

OptionsPanel::OptionsPanel(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setupUi(this);
    setObjectName(QStringLiteral("OptionsPanel"));
    for (const Named<ScreenSize>& screen : kScreens) {
        ScreenBox->addItem(QStringLiteral("%1 (%2 x %3)")
                               .arg(QLatin1String(screen.name))
                               .arg(screen.value.width)
                               .arg(screen.value.height));
    }
    AddNames(GravityBox, kGravities);
    AddNames(AsmStyleBox, kAsmStyles);
    enableDependents();

    for (QComboBox* box : {DitherBox, GrayBox, LevelsBox, SizeBox, ScreenBox, GravityBox}) {
        connect(box, &QComboBox::currentIndexChanged, this, &OptionsPanel::changed);
    }
    for (QSpinBox* box : {ContrastBox, BrightnessBox, TileWidth, TileHeight}) {
        connect(box, &QSpinBox::valueChanged, this, &OptionsPanel::changed);
    }
    connect(GammaBox, &QDoubleSpinBox::valueChanged, this, &OptionsPanel::changed);
    for (QCheckBox* box : {InvertBox, BackgroundBox, MaskBox, TilesBox}) {
        connect(box, &QCheckBox::toggled, this, &OptionsPanel::changed);
    }
    connect(BackgroundEdit, &QLineEdit::editingFinished, this, &OptionsPanel::changed);
    for (QCheckBox* box : {BackgroundBox, TilesBox}) {
        connect(box, &QCheckBox::toggled, this, &OptionsPanel::enableDependents);
    }
    connect(SizeBox, &QComboBox::currentIndexChanged, this, &OptionsPanel::enableDependents);
    connect(BackgroundButton, &QToolButton::clicked, this, [this] {
        const QColor color = QColorDialog::getColor(QColor::fromString(BackgroundEdit->text()),
                                                    this, BackgroundBox->text());
        if (color.isValid()) {
            BackgroundEdit->setText(color.name());
            emit changed();
        }
    });
    connect(DefaultsButton, &QPushButton::clicked, this, &OptionsPanel::setDefaults);
    connect(CopyButton, &QPushButton::clicked, this, &OptionsPanel::copyCommandLine);
}

SpriteWork OptionsPanel::work() const {
    SpriteWork work;
    work.dither = kDithers.at(DitherBox->currentIndex());
    work.tone.gray = kGrayRules[GrayBox->currentIndex()].value;
    work.tone.levels = kLevelRules[LevelsBox->currentIndex()].value;
    work.tone.gamma = GammaBox->value();
    work.tone.contrast = ContrastBox->value();
    work.tone.brightness = BrightnessBox->value();
    work.invert = InvertBox->isChecked();
    const QColor background = QColor::fromString(BackgroundEdit->text().trimmed());
    if (BackgroundBox->isChecked() && background.isValid()) {
        work.background = background.rgb();
    }
    work.mask = MaskBox->isChecked();
    const ScreenSize screen = kScreens[ScreenBox->currentIndex()].value;
    const QSize size(screen.width, screen.height);
    switch (SizeBox->currentIndex()) {
        case Fit:
            work.fit = size;
            break;
        case Fill:
            work.fill = size;
            break;
        case Pad:
            work.pad = size;
            break;
        default:
            break;
    }
    work.gravity = kGravities[GravityBox->currentIndex()].value;
    if (TilesBox->isChecked()) {
        work.tiles = QSize(TileWidth->value(), TileHeight->value());
    }
    return work;
}

AsmStyle OptionsPanel::asmStyle() const {
    return kAsmStyles[AsmStyleBox->currentIndex()].value;
}

void OptionsPanel::setDefaults() {
    QSignalBlocker blocker(this);  // one change for them all
    for (QComboBox* box :
         {DitherBox, GrayBox, LevelsBox, SizeBox, ScreenBox, GravityBox, AsmStyleBox}) {
        box->setCurrentIndex(0);
    }
    GammaBox->setValue(1.0);
    for (QSpinBox* box : {ContrastBox, BrightnessBox}) {
        box->setValue(0);
    }
    for (QSpinBox* box : {TileWidth, TileHeight}) {
        box->setValue(8);
    }
    for (QCheckBox* box : {InvertBox, BackgroundBox, MaskBox, TilesBox}) {
        box->setChecked(false);
    }
    BackgroundEdit->setText(QStringLiteral("#ffffff"));
    blocker.unblock();
    emit changed();
}

void OptionsPanel::setBusy(bool busy) {
    BusyBar->setVisible(busy);
}

void OptionsPanel::setProblem(const QString& text) {
    ProblemLabel->setText(text);
    ProblemLabel->setVisible(!text.isEmpty());
}

void OptionsPanel::enableDependents() {
    for (QWidget* widget :
         {static_cast<QWidget*>(BackgroundEdit), static_cast<QWidget*>(BackgroundButton)}) {
        widget->setEnabled(BackgroundBox->isChecked());
    }
    for (QWidget* widget : {TileWidth, TileHeight}) {
        widget->setEnabled(TilesBox->isChecked());
    }
    ScreenBox->setEnabled(SizeBox->currentIndex() != AsItIs);
    GravityBox->setEnabled(SizeBox->currentIndex() == Fill || SizeBox->currentIndex() == Pad);
}
