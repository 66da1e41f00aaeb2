// Every message box and file dialog of the program runs through here, so that a test can
// answer it in place of the user. By default each runs modally, as Qt runs it.
#pragma once

#include <QString>
#include <functional>
#include <optional>

class QFileDialog;
class QMessageBox;

struct ModalRunners {
    // Shows the box and returns when the user has dismissed it.
    std::function<void(QMessageBox&)> messageBox;
    // The confirmed file name (full path), or nothing when the user cancelled.
    std::function<std::optional<QString>(QFileDialog&)> fileDialog;
};

// The runners in use; tests replace them and put the defaults back.
ModalRunners& Modal();
ModalRunners DefaultModalRunners();

// A critical box with one OK button (default and escape), its text shown as plain text.
void ShowCriticalBox(const QString& caption, const QString& text);
