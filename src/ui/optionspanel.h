// The workbench's options: the converter's picture options beside the window, in a tool window
// of its own, so that the main window keeps the size its picture gives it. It starts at the
// defaults each run (the program keeps no settings); any change is announced at once.
#pragma once

#include <QDialog>

#include "output/dataformats.h"
#include "output/spritework.h"
#include "ui_optionspanel.h"

class OptionsPanel : public QDialog, public Ui::OptionsPanel {
    Q_OBJECT

public:
    explicit OptionsPanel(QWidget* parent = nullptr);

    // What the options ask for; the plain conversion (work().any() false) at the defaults.
    SpriteWork work() const;
    // The style of an assembler source saved from the window.
    AsmStyle asmStyle() const;

    // Every option back at its default.
    void setDefaults();
    // While the renditions are being derived.
    void setBusy(bool busy);
    // Why the last options could not be applied; empty once they could.
    void setProblem(const QString& text);

signals:
    void changed();
    void copyCommandLine();

private:
    void enableDependents();
};
