// The window as a workbench: the picture options re-derive the views off the interface thread,
// the newest change wins, and what the window saves is what penumbrix-convert writes with the
// same options, byte for byte, as is what its copied command line writes.
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "app/startup.h"
#include "output/spritework.h"
#include "platform/errors/exceptions.h"
#include "platform/errors/messages.h"
#include "programrun.h"
#include "ui/derivation.h"
#include "ui/mainform.h"
#include "uitest.h"

namespace {

// Colours and grays across the levels, with a transparent corner for the mask and the
// background: 40 x 24, so that every screen's fit, fill and pad scale it.
QImage Photo() {
    // Red reaches 39 * 6 = 234 and green 23 * 10 = 230, so both fit a byte, while x * y reaches
    // 897 and needs the remainder. The transparent corner is 6 x 5 pixels: (5, 4) has alpha 0 and
    // (6, 0) has 255, an edge that maskIsAFifthView checks.
    QImage image(40, 24, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = x < 6 && y < 5 ? 0 : 255;
            image.setPixel(x, y, qRgba(x * 6, y * 10, (x * y) % 256, alpha));
        }
    }
    return image;
}

using Setting = std::function<void(OptionsPanel&)>;

// A calculator file with its comment field blanked: each program names itself there.
QByteArray WithoutComment(QByteArray bytes) {
    // The bytes from the first "penumbrix" up to the next NUL are overwritten in place, so the
    // length and the offsets of what follows stay the same. Without that word indexOf gives -1,
    // the loop does not run and the bytes come back unchanged.
    const qsizetype start = bytes.indexOf("penumbrix");
    for (qsizetype i = start; i >= 0 && i < bytes.size() && bytes[i] != '\0'; ++i) {
        bytes[i] = '\0';
    }
    return bytes;
}

// The words that a POSIX shell makes of a command line.
QStringList ShellWords(const QString& line) {
    // The shell itself splits and unquotes the line into its positional parameters, and printf
    // ends each with a NUL, the one byte that a word cannot contain. Blanks and line breaks within
    // a word therefore survive: a 'b c' comes back as two words.
    const Outcome shell =
        RunProgram({.arguments = Encoded(QStringList{QStringLiteral("-c"),
                                                     "set -- " + line + "; printf '%s\\0' \"$@\""}),
                    .program = QStringLiteral("sh")});
    // A line that the shell cannot parse, such as one with an open quote, gives an empty list.
    if (shell.exitCode != 0) {
        return {};
    }
    QStringList words;
    for (const QByteArray& word : shell.out.split('\0')) {
        words << QFile::decodeName(word);
    }
    // The output ends in a NUL, so the split leaves an empty piece at the end: "a\0b\0" gives "a",
    // "b" and "".
    words.removeLast();  // after the last word's end
    return words;
}

}  // namespace

// Drives the real windows through their own controls and compares the results with the converter
// program or with MakeSprite. Most tests load a picture with open(), change options with apply()
// and then look at the views. Derivations finish on another thread, so results are awaited with
// the QTRY macros, which keep the event loop running, and not read straight after a change.
class WorkbenchTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsAtTheDefaultsAndHidden();
    void optionsWindowBesideAndOnTheScreen_data();
    void optionsWindowBesideAndOnTheScreen();
    void mnemonicsAreTheirOwn();
    void savesWhatTheConverterWrites_data();
    void savesWhatTheConverterWrites();
    void maskIsAFifthView();
    void optionThatCannotApplyIsToldBesideTheOptions();
    void newestRequestWinsAndCancelDropsAll();
    void saveNameFollowsTheFilter();

private:
    void open(const QString& path);
    // Changes the options as `setting` says and waits for the renditions.
    void apply(const Setting& setting);
    // Only builds the full name in the test's temporary folder; no file is created.
    QString path(const QString& name) const { return session_->dir.filePath(name); }

    // Lives from init() to cleanup(), so the options, zoom and queued answers of one test or data
    // row do not reach the next.
    std::unique_ptr<WindowSession> session_;
};

// Runs once, before the first init() creates any window.
void WorkbenchTest::initTestCase() {
    SetApplicationIdentity();
}

void WorkbenchTest::init() {
    // Creates the folder, the modal script and the windows in that order. The tests compare
    // visibility and frame positions, so the main window has to be on the screen before they
    // start.
    session_ = std::make_unique<WindowSession>();
    QVERIFY(session_->dir.isValid());
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
}

void WorkbenchTest::cleanup() {
    session_.reset();
}

void WorkbenchTest::open(const QString& path) {
    // The answer has to be queued before the action runs, as a file dialog with no answer queued
    // is cancelled.
    session_->modal.fileAnswers.push_back(path);
    MainForm->Open1->trigger();
    // Checked without waiting: loading a file has to finish its conversion before trigger()
    // returns, unlike a change of the options.
    QCOMPARE(MainForm->StatusBar->simpleText(), MessageText(Message::ConvertingToGrayscaleDone));
}

void WorkbenchTest::apply(const Setting& setting) {
    setting(*MainForm->Options);
    // This text is also the one that open() leaves behind, so the hidden busy bar is awaited as a
    // second sign that the work is over.
    QTRY_COMPARE(MainForm->StatusBar->simpleText(),
                 MessageText(Message::ConvertingToGrayscaleDone));
    QTRY_VERIFY(MainForm->Options->BusyBar->isHidden());
}

void WorkbenchTest::startsAtTheDefaultsAndHidden() {
    QVERIFY(!MainForm->Options->isVisible());
    QVERIFY(!MainForm->Options->work().any());
    QCOMPARE(MainForm->View1->actions().last(), MainForm->Options1);
    QCOMPARE(MainForm->Options1->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    const QStringList filters = MainForm->SaveDialog->nameFilters();
    QCOMPARE(filters.mid(0, 3),
             (QStringList{"Picture BIN (*.bin)", "C header (*.h)", "Assembly source (*.asm)"}));
    QCOMPARE(filters.size(), 9);  // and a filter for each calculator's picture files

    MainForm->Options1->trigger();
    QVERIFY(MainForm->Options->isVisible());
    // Closing the window by itself, not through the menu, must also clear the menu entry's check
    // mark.
    MainForm->Options->close();
    QVERIFY(!MainForm->Options1->isChecked());

    // Changed, then back to the defaults: the plain conversion again, and the four entries.
    open(WriteBmp(session_->dir.path(), QStringLiteral("ship.bmp"), Photo()));
    // Kept as the reference: the dithered rendition must differ from it, and the one after the
    // Defaults button must equal it pixel for pixel.
    const QImage plain = MainForm->ImageG4->picture().image();
    apply([](OptionsPanel& o) {
        o.DitherBox->setCurrentIndex(1);
        o.MaskBox->setChecked(true);
    });
    QVERIFY(MainForm->ImageG4->picture().image() != plain);
    // One click has to undo both changes. The equal image shows that the dithering is off, and the
    // four entries show that the mask's has gone.
    apply([](OptionsPanel& o) { o.DefaultsButton->click(); });
    QVERIFY(!MainForm->Options->work().any());
    QCOMPARE(MainForm->ImageG4->picture().image(), plain);
    QCOMPARE(MainForm->ComboBox->count(), 4);
}

void WorkbenchTest::optionsWindowBesideAndOnTheScreen_data() {
    QTest::addColumn<bool>("atTheRightEdge");
    QTest::newRow("room on the right") << false;
    QTest::newRow("at the screen's right edge") << true;
}

void WorkbenchTest::optionsWindowBesideAndOnTheScreen() {
    QFETCH(bool, atTheRightEdge);
    const QRect area = MainForm->screen()->availableGeometry();
    // QRect::right() is the last column inside, hence the + 1. With an area of columns 0 to 799
    // and a frame 240 wide, x is 560 and the frame covers 560 to 799, which leaves no room on its
    // right.
    MainForm->move(atTheRightEdge ? QPoint(area.right() + 1 - MainForm->frameGeometry().width(),
                                           area.top() + 30)
                                  : area.topLeft() + QPoint(10, 30));
    MainForm->Options1->trigger();
    QTRY_VERIFY(MainForm->Options->isVisible());
    const QRect main = MainForm->frameGeometry();
    const QRect options = MainForm->Options->frameGeometry();
    // Read after the options are visible, since the frame's place is settled by then. The tops
    // align, the two frames do not overlap, and the options go to the left side when the right one
    // is full.
    QCOMPARE(options.top(), main.top());
    QVERIFY(!options.intersects(main));
    QVERIFY(atTheRightEdge ? options.right() < main.left() : options.left() > main.right());
    QVERIFY(area.contains(options));
}

// Each Alt key reaches one control: the options' window shares the menu bar's keys.
void WorkbenchTest::mnemonicsAreTheirOwn() {
    // Collects the titles in the menu bar, not the entries inside the menus, along with the
    // buttons and labels at any depth of the options window. Check boxes are buttons too, so they
    // are included.
    QStringList texts;
    for (const QAction* action : MainForm->MainMenu->actions()) {
        texts << action->text();
    }
    for (const QAbstractButton* button : MainForm->Options->findChildren<QAbstractButton*>()) {
        texts << button->text();
    }
    for (const QLabel* label : MainForm->Options->findChildren<QLabel*>()) {
        texts << label->text();
    }
    QSet<QChar> keys;
    for (const QString& text : texts) {
        // The character after the first ampersand is the key, compared in lower case because Alt+S
        // and Alt+s are the same. A text without an ampersand, or with one at its very end, has no
        // key and is passed over.
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        if (at >= 0 && at + 1 < text.size()) {
            const QChar key = text[at + 1].toLower();
            QVERIFY2(!keys.contains(key), qPrintable(text));
            keys.insert(key);
        }
    }
    // Keeps the test from passing on an empty or nearly empty collection.
    QVERIFY(keys.size() >= 15);
}

void WorkbenchTest::savesWhatTheConverterWrites_data() {
    // A row carries its changes as a function, so it can set any number of controls. The indexes
    // it picks must name the same choices as the arguments beside it: in the dither list 1 is
    // floyd-steinberg, 2 atkinson and 3 ordered; in the size list 1 is fit, 2 fill and 3 pad.
    // Reordering a list in the panel means changing these rows.
    QTest::addColumn<Setting>("setting");
    QTest::addColumn<int>("entry");  // the selector's: 1 bw, 2 g4, 3 g8, 4 mask
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("arguments");  // the converter's, without -o and FILE
    QTest::addColumn<QString>("written");        // the output's name after "sprite" or "window"

    QTest::newRow("atkinson g4 bin")
        << Setting([](OptionsPanel& o) { o.DitherBox->setCurrentIndex(2); }) << 2
        << "Picture BIN (*.bin)" << QStringList{"-m", "g4", "--dither", "atkinson"} << ".bin";
    QTest::newRow("tone and invert g8 c") << Setting([](OptionsPanel& o) {
        o.GrayBox->setCurrentIndex(1);
        o.LevelsBox->setCurrentIndex(1);
        o.GammaBox->setValue(1.7);
        o.ContrastBox->setValue(-35);
        o.BrightnessBox->setValue(20);
        o.InvertBox->setChecked(true);
    }) << 3 << "C header (*.h)" << QStringList{"-m",           "g8",   "-f",         "c",
                                               "--gray",       "luma", "--levels",   "nearest",
                                               "--gamma",      "1.7",  "--contrast", "-35",
                                               "--brightness", "20",   "--invert"}
                                          << ".h";
    QTest::newRow("pad ti83p north on a background, bw z80 asm")
        << Setting([](OptionsPanel& o) {
               o.SizeBox->setCurrentIndex(3);
               o.ScreenBox->setCurrentIndex(3);   // ti83p
               o.GravityBox->setCurrentIndex(1);  // north
               o.BackgroundEdit->setText(QStringLiteral("#3366cc"));
               o.BackgroundBox->setChecked(true);
               o.AsmStyleBox->setCurrentIndex(1);  // z80
           })
        << 1 << "Assembly source (*.asm)"
        << QStringList{"-m",    "bw",    "-f",        "asm",   "--asm-style",  "z80",
                       "--pad", "96x64", "--gravity", "north", "--background", "#3366cc"}
        << ".asm";
    // The screen and the tile width are left at their defaults, which must be 160x100 and 8 for
    // the arguments to match. The filled picture divides evenly: 160 / 8 = 20 tiles across and 100
    // / 4 = 25 down.
    QTest::newRow("fill ti89 in tiles of 8 x 4, g4 bin")
        << Setting([](OptionsPanel& o) {
               o.SizeBox->setCurrentIndex(2);
               o.TilesBox->setChecked(true);
               o.TileHeight->setValue(4);
           })
        << 2 << "Picture BIN (*.bin)"
        << QStringList{"-m", "g4", "--fill", "160x100", "--tiles", "8x4"} << ".bin";
    // The mask is a view of its own in the window, entry 4, but for the converter it is an option
    // added to a mode, here bw.
    QTest::newRow("mask of a fitted picture, c") << Setting([](OptionsPanel& o) {
        o.MaskBox->setChecked(true);
        o.SizeBox->setCurrentIndex(1);
        o.ScreenBox->setCurrentIndex(1);  // ti92
        o.DitherBox->setCurrentIndex(3);
    }) << 4 << "C header (*.h)" << QStringList{"-m",    "bw",      "-f",       "c",      "--mask",
                                               "--fit", "240x128", "--dither", "ordered"}
                                                 << ".mask.h";
    QTest::newRow("g4 as a TI-89 group")
        << Setting([](OptionsPanel& o) { o.DitherBox->setCurrentIndex(1); }) << 2
        << "TI-89 picture variables (*.89i *.89g)"
        << QStringList{"-m", "g4", "-f", "var", "--calc", "ti89", "--dither", "floyd-steinberg"}
        << ".89g";
    QTest::newRow("g8 padded to a Voyage 200's screen")
        << Setting([](OptionsPanel& o) {
               o.SizeBox->setCurrentIndex(3);
               o.ScreenBox->setCurrentIndex(2);  // v200
           })
        << 3 << "Voyage 200 picture variables (*.v2i *.v2g)"
        << QStringList{"-m", "g8", "-f", "var", "--calc", "v200", "--pad", "240x128"} << ".v2g";
}

// Saves one view from the window, then has the converter write the same picture twice, first with
// the row's arguments and then with the options from the copied command line. Both files must
// equal the saved one.
void WorkbenchTest::savesWhatTheConverterWrites() {
    QFETCH(Setting, setting);
    QFETCH(int, entry);
    QFETCH(QString, filter);
    QFETCH(QStringList, arguments);
    QFETCH(QString, written);
    const QString input = path(QStringLiteral("it's a photo.png"));  // quoted for the shell
    QVERIFY(Photo().save(input, "PNG"));
    open(input);
    apply(setting);
    MainForm->ComboBox->setCurrentIndex(entry);
    // Setting the index in code does not send the activated signal that a user's choice does, so
    // the handler is called directly to switch the view that will be saved.
    MainForm->ComboBoxChange(MainForm->ComboBox);
    MainForm->SaveDialog->selectNameFilter(filter);
    const QString saved = path(QStringLiteral("window") + written);
    session_->modal.fileAnswers.push_back(saved);
    MainForm->Save1->trigger();
    QVERIFY(session_->modal.boxes.empty());
    QCOMPARE(MainForm->StatusBar->simpleText(), MessageText(Message::SavingToFileDone));
    QByteArray bytes = ReadFile(saved);
    // Two empty results would compare equal, so an empty file is ruled out first.
    QVERIFY(!bytes.isEmpty());
    // A source's identifier comes from its file's name; a calculator file names its maker.
    const bool calculator = filter.contains(QLatin1String("variables"));
    // "window" and "sprite" both have six letters, so the replacement moves nothing. Both cases
    // are replaced because a source may hold the name in capitals as well.
    bytes = calculator ? WithoutComment(bytes)
                       : bytes.replace("window", "sprite").replace("WINDOW", "SPRITE");

    // Only the last part of the extension is passed. For ".mask.h" the converter is told sprite.h
    // and has to put in ".mask" itself, as the file is then looked for under sprite.mask.h.
    const QStringList output{"-o", QStringLiteral("sprite.") + written.section('.', -1)};
    const QString converted = path(QStringLiteral("sprite") + written);
    // Reads the file again on each call, because the converter writes it twice. The result gets
    // the same blanking as the window's file.
    const auto convertedBytes = [&] {
        const QByteArray file = ReadFile(converted);
        return calculator ? WithoutComment(file) : file;
    };
    // The output name is relative, so the temporary folder must be the program's working folder
    // for the file to land where convertedBytes() reads it.
    QCOMPARE(RunProgram({.arguments = Encoded(arguments + output + QStringList{input}),
                         .folder = session_->dir.path()})
                 .exitCode,
             0);
    QCOMPARE(bytes, convertedBytes());

    // The copied command line, run as it stands but for the output, writes the same.
    MainForm->Options->CopyButton->click();
    // The input's name holds blanks and an apostrophe, so it comes back as one word equal to
    // `input` only if the copied line quotes it properly.
    QStringList copied = ShellWords(QGuiApplication::clipboard()->text());
    QCOMPARE(copied.takeFirst(), QStringLiteral("penumbrix-convert"));
    QCOMPARE(copied.takeLast(), input);
    // Removes the first run's file, so that the comparison below cannot pass on what that run
    // left.
    QVERIFY(QFile::remove(converted));
    QCOMPARE(RunProgram({.arguments = Encoded(copied + output + QStringList{input}),
                         .folder = session_->dir.path()})
                 .exitCode,
             0);
    QCOMPARE(bytes, convertedBytes());
}

void WorkbenchTest::maskIsAFifthView() {
    const QString input = path(QStringLiteral("ship.png"));
    QVERIFY(Photo().save(input, "PNG"));
    open(input);
    MainForm->ComboBox->setCurrentIndex(2);
    MainForm->ComboBoxChange(MainForm->ComboBox);
    // The view is switched to 4 color grayscale before the mask is turned on, which makes it
    // visible that adding the entry leaves the selection alone.
    apply([](OptionsPanel& o) { o.MaskBox->setChecked(true); });
    QCOMPARE(MainForm->ComboBox->count(), 5);
    QCOMPARE(MainForm->ComboBox->itemText(4), QStringLiteral("Mask"));
    QCOMPARE(MainForm->ComboBox->currentIndex(), 2);  // the selector's mode stays
    QVERIFY(MainForm->ImageG4->isVisible());

    MainForm->ComboBox->setCurrentIndex(4);
    MainForm->ComboBoxChange(MainForm->ComboBox);
    QVERIFY(MainForm->ImageMask->isVisible());
    QVERIFY(!MainForm->ImageG4->isVisible());
    const QImage mask = MainForm->ImageMask->picture().image();
    QCOMPARE(mask.size(), QSize(40, 24));
    QCOMPARE(mask.pixelIndex(0, 0), 0);  // transparent: black, ink 1 in the mask's bits
    // Photo()'s transparent corner ends at column 5, so (6, 0) is the first opaque pixel of the
    // top row.
    QCOMPARE(mask.pixelIndex(6, 0), 1);
    MainForm->setZoom(8);
    QCOMPARE(MainForm->ImageMask->zoom(), 8);

    // A calculator's picture is a whole rendition: the mask goes to BIN, C or assembly.
    MainForm->SaveDialog->selectNameFilter(QStringLiteral("TI-89 picture variables (*.89i *.89g)"));
    session_->modal.fileAnswers.push_back(path(QStringLiteral("ship.89i")));
    MainForm->Save1->trigger();
    // The single box is the refusal, and no file may be left under the confirmed name.
    QCOMPARE(session_->modal.boxes.size(), std::size_t(1));
    QCOMPARE(session_->modal.boxes[0].text, MessageText(Message::CalculatorWholePicture));
    QVERIFY(!QFile::exists(path(QStringLiteral("ship.89i"))));

    // Without the mask its entry goes, and the view falls back to the picture as loaded.
    apply([](OptionsPanel& o) { o.MaskBox->setChecked(false); });
    // The entry that disappears is the one selected, so the index cannot stay at 4 and must not
    // point past the end.
    QCOMPARE(MainForm->ComboBox->count(), 4);
    QCOMPARE(MainForm->ComboBox->currentIndex(), 0);
    QVERIFY(MainForm->ImageOrg->isVisible());
}

void WorkbenchTest::optionThatCannotApplyIsToldBesideTheOptions() {
    open(WriteBmp(session_->dir.path(), QStringLiteral("ship.bmp"), Photo()));
    const QImage before = MainForm->ImageBW->picture().image();
    MainForm->Options->TilesBox->setChecked(true);
    // 40 = 5 * 7 + 5, so the width leaves a remainder and the derivation fails on its own thread.
    // That is why the label is awaited.
    MainForm->Options->TileWidth->setValue(7);  // 40 is no multiple of 7
    QTRY_VERIFY(!MainForm->Options->ProblemLabel->isHidden());
    QTRY_VERIFY(MainForm->Options->BusyBar->isHidden());
    QVERIFY(MainForm->Options->ProblemLabel->text().contains(QLatin1String("7")));
    QVERIFY(session_->modal.boxes.empty());  // no box on every step of a spin box
    // A failed derivation leaves the last good renditions in the views.
    QCOMPARE(MainForm->ImageBW->picture().image(), before);

    // 40 = 5 * 8, so the options apply again and the message has to go without further action.
    apply([](OptionsPanel& o) { o.TileWidth->setValue(8); });
    QVERIFY(MainForm->Options->ProblemLabel->isHidden());
}

void WorkbenchTest::newestRequestWinsAndCancelDropsAll() {
    // Derivation is tested here on its own, without the window's controls. The picture is much
    // larger than Photo(), which gives each derivation more to do.
    const Picture picture = Picture::bitmap(Noise(QImage(600, 400, QImage::Format_RGB32), 7));
    SpriteWork first;
    first.dither = Dither::Atkinson;
    SpriteWork second;
    second.dither = Dither::Ordered;
    SpriteWork newest;
    // Differs from the other two in both tone and size, so a result of an older request could not
    // pass for this one.
    newest.invert = true;
    newest.fit = QSize(96, 64);

    Derivation derivation;
    std::vector<Sprite> derived;
    int failures = 0;
    QList<bool> busy;
    // The test object is the context, so the lambdas run in its thread even if a signal comes from
    // another one, and the variables they change need no lock.
    connect(&derivation, &Derivation::derived, this,
            [&](const Sprite& sprite, const SpriteWork&) { derived.push_back(sprite); });
    connect(&derivation, &Derivation::failed, this, [&](std::exception_ptr) { ++failures; });
    connect(&derivation, &Derivation::busyChanged, this, [&](bool b) { busy << b; });

    // All three are made before control returns to the event loop. The first two must leave no
    // result and no failure, and busy must turn on once and off once, not once per request.
    derivation.request(picture, first);
    derivation.request(picture, second);
    derivation.request(picture, newest);
    QTRY_VERIFY(!derivation.busy());
    QCOMPARE(derived.size(), std::size_t(1));
    QCOMPARE(failures, 0);
    QCOMPARE(busy, (QList<bool>{true, false}));
    // The expected sprite is made directly in this thread from the same picture and options, and
    // compared for all three modes.
    const Sprite expected = MakeSprite(picture, newest, {gmBW, gmG4, gmG8});
    for (TGrayMode mode : {gmBW, gmG4, gmG8}) {
        QCOMPARE(derived[0].renditions.of(mode).image(), expected.renditions.of(mode).image());
    }

    derivation.request(picture, first);
    derivation.cancel();
    QTRY_VERIFY(!derivation.busy());
    // Being idle does not prove that nothing is still on its way, so the event loop runs a little
    // longer to let a late result show itself.
    QTest::qWait(20);
    QCOMPARE(derived.size(), std::size_t(1));

    // The work itself stops at its next step once outdated.
    QVERIFY_THROWS_EXCEPTION(EAbort,
                             MakeSprite(picture, first, {gmBW, gmG4, gmG8}, [] { return true; }));

    // 600 = 85 * 7 + 5 and 400 = 57 * 7 + 1, so tiles of 7 x 7 fit neither side. The error thrown
    // while deriving has to arrive through the failed signal.
    SpriteWork refused;
    refused.tiles = QSize(7, 7);
    derivation.request(picture, refused);
    QTRY_COMPARE(failures, 1);
}

void WorkbenchTest::saveNameFollowsTheFilter() {
    open(WriteBmp(session_->dir.path(), QStringLiteral("ship.bmp"), Photo()));
    MainForm->ComboBox->setCurrentIndex(2);
    MainForm->ComboBoxChange(MainForm->ComboBox);
    QFileDialog* save = MainForm->SaveDialog;
    save->setDirectory(session_->dir.path());
    // The filters are tried one after another on the same dialog, so each name must replace the
    // extension left by the one before: ship.g4.h becomes ship.g4.asm, not ship.g4.h.asm.
    for (const auto& [filter, name] :
         {std::pair{"C header (*.h)", "ship.g4.h"},
          std::pair{"Assembly source (*.asm)", "ship.g4.asm"},
          std::pair{"TI-89 picture variables (*.89i *.89g)", "ship.g4.89g"},
          std::pair{"TI-84 Plus CE image (*.8ca)", "ship.g4.8ca"},
          std::pair{"Picture BIN (*.bin)", "ship.g4.bin"}}) {
        save->selectNameFilter(QLatin1String(filter));
        // filterSelected announces a user's choice, so it is sent by hand after the filter is set
        // in code.
        emit save->filterSelected(QLatin1String(filter));
        // value(0) gives an empty string when nothing is selected, so the comparison fails with a
        // message instead of reading past the end of the list.
        QCOMPARE(QFileInfo(save->selectedFiles().value(0)).fileName(), QLatin1String(name));
    }

    // The mask's name for the formats that hold one; for a calculator's none of ours (the
    // dialog keeps the name with the filter's extension), as its save is refused.
    apply([](OptionsPanel& o) { o.MaskBox->setChecked(true); });
    MainForm->ComboBox->setCurrentIndex(4);
    MainForm->ComboBoxChange(MainForm->ComboBox);
    // The order matters: the C header comes first and puts ship.mask.h in the dialog, which is the
    // name that the calculator's filter then keeps with its own extension.
    for (const auto& [filter, name] :
         {std::pair{"C header (*.h)", "ship.mask.h"},
          std::pair{"TI-89 picture variables (*.89i *.89g)", "ship.mask.89i"}}) {
        save->selectNameFilter(QLatin1String(filter));
        emit save->filterSelected(QLatin1String(filter));
        QCOMPARE(QFileInfo(save->selectedFiles().value(0)).fileName(), QLatin1String(name));
    }
}

QTEST_MAIN(WorkbenchTest)
#include "workbench_test.moc"
