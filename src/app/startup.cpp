#include "app/startup.h"

#include <QApplication>
#include <exception>

#include "app/layoutfonts.h"
#include "app/nosettings.h"
#include "ui/aboutdlg.h"
#include "ui/appicon.h"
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

int RunApplication(QApplication& app, const std::function<void()>& createForms) {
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
    const int code = app.exec();
    DestroyForms();
    return code;
}
