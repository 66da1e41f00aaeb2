#include "app/startup.h"

#include <QApplication>
#include <QTimer>
#include <exception>

#include "app/layoutfonts.h"
#include "app/nosettings.h"
#include "ui/aboutdlg.h"
#include "ui/appicon.h"
#include "ui/command.h"
#include "ui/errorreport.h"
#include "ui/mainform.h"

void SetApplicationIdentity() {
    // The application name doubles as the title: the caption of every error report. The
    // display name stays unset, so Qt does not append it to window captions.
    QApplication::setApplicationName(QStringLiteral("Penumbrix"));
    QApplication::setApplicationVersion(QStringLiteral(PENUMBRIX_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Orvalind"));
    QApplication::setOrganizationDomain(QStringLiteral("example.org"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Penumbrix"));
    QApplication::setWindowIcon(CogIcon());
}

void CreateForms() {
    MainForm = new TMainForm;
    AboutDlg = new TAboutDlg(MainForm);
}

void DestroyForms() {
    delete AboutDlg;
    AboutDlg = nullptr;
    delete MainForm;
    MainForm = nullptr;
}

int RunApplication(QApplication& app, const std::function<void()>& createForms,
                   const QString& fileToOpen) {
    SetApplicationIdentity();
    AddLayoutFonts();
    KeepNoSettings();
    try {
        createForms();
    } catch (...) {
        ReportLastResort(std::current_exception());
        DestroyForms();
        return 1;
    }
    MainForm->show();
    if (!fileToOpen.isEmpty()) {
        // From the event loop, so that an error box comes up over the window on show.
        QTimer::singleShot(
            0, MainForm, [fileToOpen] { RunCommand([&] { MainForm->openPicture(fileToOpen); }); });
    }
    const int code = app.exec();
    DestroyForms();
    return code;
}
