/*
 * Scaffolding for UI tests: it swaps the modal dialog runners for scripted ones, brings the forms
 * up and down, and makes small image and byte files. ModalScript and Forms are scope guards whose
 * destructors undo the setup. WindowSession needs MainForm to exist before it is constructed.
 */
#include "uitest.h"

#include <QFile>
#include <QFileDialog>
#include <QWidget>

#include "app/nosettings.h"
#include "app/startup.h"
#include "ui/mainform.h"
#include "ui/modalboxes.h"

ModalScript::ModalScript() {
    // Both lambdas capture this, so the script must stay at one address until its destructor
    // replaces them.
    Modal().fileDialog = [this](QFileDialog& dialog) -> std::optional<QString> {
        dialogTitles.push_back(dialog.windowTitle());
        if (fileAnswers.empty()) {
            return std::nullopt;
        }
        const QString answer = fileAnswers.front();
        fileAnswers.pop_front();
        // An empty answer uses up its entry and cancels: "" then "a.bmp" cancels the first dialog
        // and answers the second.
        if (answer.isEmpty()) {
            return std::nullopt;
        }
        return answer;
    };
    Modal().messageBox = [this](QMessageBox& box) {
        // The mouse grab is sampled now, while the box is being requested.
        boxes.push_back({box.windowTitle(), box.text(), box.icon(), box.standardButtons(),
                         box.textFormat(), QWidget::mouseGrabber() != nullptr});
    };
}

ModalScript::~ModalScript() {
    // Restores the defaults, not the previous runners, so scripts must not overlap.
    Modal() = DefaultModalRunners();
}

Forms::Forms() {
    KeepNoSettings();
    CreateForms();
}

Forms::~Forms() {
    DestroyForms();
}

WindowSession::WindowSession() {
    MainForm->show();
}

QImage Grays(const std::vector<std::vector<int>>& rows) {
    // The first row sets the width, so rows must be non-empty and no later row shorter; {{0, 255}}
    // gives a 2x1 image.
    QImage image(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()),
                 QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int g = rows[y][x];
            image.setPixel(x, y, qRgb(g, g, g));
        }
    }
    return image;
}

QString WriteBmp(const QString& dir, const QString& name, const QImage& image) {
    const QString path = dir + QLatin1Char('/') + name;
    if (!image.save(path, "BMP")) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

QString WriteFile(const QString& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    // A short write is as fatal as a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Callers cannot tell an unopenable file from an empty one.
        return {};
    }
    return file.readAll();
}
