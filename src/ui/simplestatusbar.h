// A status bar that shows one text across its whole width and keeps it until the next one:
// menu hover tips and other temporary messages never replace it.
#pragma once

#include <QStatusBar>

class QLabel;

class SimpleStatusBar : public QStatusBar {
    Q_OBJECT

public:
    explicit SimpleStatusBar(QWidget* parent = nullptr);

    QString simpleText() const;
    void setSimpleText(const QString& text);

private:
    QLabel* text_;
};
