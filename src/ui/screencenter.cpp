#include "ui/screencenter.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

// The frame's share of a window's size: nothing until the window manager has framed it.
QSize FrameExtra(const QWidget* window) {
    return window->frameGeometry().size() - window->size();
}

// Watches a window until its first exposure, then centres it again if its frame is not the
// one it was centred with; then goes.
class CenterWhenFramed : public QObject {
public:
    explicit CenterWhenFramed(QWidget* window)
        : QObject(window), window_(window), frame_(FrameExtra(window)) {}

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Expose && window_->windowHandle()->isExposed()) {
            if (FrameExtra(window_) != frame_) {
                CenterOnScreen(window_);
            }
            window_->windowHandle()->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
    QSize frame_;
};

}  // namespace

void CenterOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->geometry();
    const QSize frame = window->frameGeometry().size();
    window->move(area.x() + std::max(0, (area.width() - frame.width()) / 2),
                 area.y() + std::max(0, (area.height() - frame.height()) / 2));
}

void CenterOnFirstShowing(QWidget* window) {
    CenterOnScreen(window);
    if (QWindow* handle = window->windowHandle()) {
        handle->installEventFilter(new CenterWhenFramed(window));
    }
}
