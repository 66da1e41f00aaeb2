#include "ui/simplestatusbar.h"

#include <QLabel>

SimpleStatusBar::SimpleStatusBar(QWidget* parent) : QStatusBar(parent), text_(new QLabel(this)) {
    setSizeGripEnabled(false);
    text_->setTextFormat(Qt::PlainText);
    // A permanent widget stays on show while a temporary message is up.
    addPermanentWidget(text_, 1);
}

QString SimpleStatusBar::simpleText() const {
    return text_->text();
}

void SimpleStatusBar::setSimpleText(const QString& text) {
    text_->setText(text);
}
