// Start-up: the application's identity, then the main window and the About box in that
// order, then the event loop until the main window closes.
#pragma once

#include <QString>
#include <functional>

class QApplication;

// Title "Penumbrix", version, organisation, desktop id and the cog icon; before any window.
void SetApplicationIdentity();

// Creates MainForm, then AboutDlg, both hidden.
void CreateForms();
// Destroys both and clears their references.
void DestroyForms();

// Runs the program, keeping no settings, and gives its exit code: 0 once the main window has
// closed; 1 when the windows could not be created, after the last-resort report, without showing
// any window. A `fileToOpen` is opened once the main window shows, as Open would open it: a
// failure is reported over the window, which goes on.
int RunApplication(QApplication& app, const std::function<void()>& createForms = CreateForms,
                   const QString& fileToOpen = {});
