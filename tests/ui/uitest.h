// Support for the widget tests: answers the program's modal boxes and file dialogs in place
// of the user, creates the two windows as start-up does, and writes picture files.
#pragma once

#include <QImage>
#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <vector>

#include "pictures.h"

// While it lives, file dialogs return the queued answers (none queued: cancel) and message
// boxes are recorded instead of shown. The program's own runners come back afterwards.
class ModalScript {
public:
    struct Box {
        QString caption;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        Qt::TextFormat format;
        bool mouseGrabbed;  // whether a widget still held the mouse when the box came up
    };

    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // The names the next file dialogs confirm; an empty name cancels one.
    std::deque<QString> fileAnswers;
    // The titles of the file dialogs that ran, in order.
    std::vector<QString> dialogTitles;
    std::vector<Box> boxes;
};

// MainForm and AboutDlg for one test, created and destroyed as start-up does it, keeping no
// settings.
class Forms {
public:
    Forms();
    ~Forms();
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;
};

// What each window test starts from: a temporary folder, the modal script, and the two
// windows as start-up makes them, the main one shown. Gone in the reverse order.
struct WindowSession {
    WindowSession();

    QTemporaryDir dir;
    ModalScript modal;
    Forms forms;
};

// A picture from rows of gray values.
QImage Grays(const std::vector<std::vector<int>>& rows);
// Saves `image` as a BMP file `name` in `dir` and returns its full path.
QString WriteBmp(const QString& dir, const QString& name, const QImage& image);
// Writes `bytes` to `name` in `dir` and returns its full path.
QString WriteFile(const QString& dir, const QString& name, const QByteArray& bytes);
// The whole content of a file.
QByteArray ReadFile(const QString& path);
