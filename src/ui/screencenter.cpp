#include "ui/screencenter.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace {

// How long after its first exposure a window is still put in place, and how often.
constexpr int kSettleMs = 1500;
constexpr int kSettleTickMs = 50;

// The frame's share of a window's size: nothing until the window manager has framed it. Read
// from the native window, which knows the frame as soon as the window manager says it: the
// widget's own record of it may stay behind.
QSize FrameExtra(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    if (handle == nullptr) {
        return window->frameGeometry().size() - window->size();
    }
    const QMargins m = handle->frameMargins();
    return {m.left() + m.right(), m.top() + m.bottom()};
}

bool Framed(const QWidget* window) {
    return !FrameExtra(window).isNull();
}

// For a moment after the window's first exposure, puts the window in place again whenever its
// frame has changed: the window manager frames it some time after it shows. Then goes.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget* window, std::function<void()> place)
        : QObject(window), window_(window), place_(std::move(place)) {
        timer_.setInterval(kSettleTickMs);
        connect(&timer_, &QTimer::timeout, this, [this] {
            settle();
            if (++ticks_ * kSettleTickMs >= kSettleMs) {
                window_->windowHandle()->removeEventFilter(this);
                deleteLater();
            }
        });
    }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Expose && !timer_.isActive()) {
            timer_.start();
        }
        if (type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize) {
            settle();
        }
        return false;
    }

private:
    void settle() {
        const QSize frame = FrameExtra(window_);
        if (frame != placedWith_) {
            placedWith_ = frame;  // placing moves the window, which comes back here
            place_();
        }
    }

    QWidget* window_;
    std::function<void()> place_;
    QSize placedWith_;
    QTimer timer_;
    int ticks_ = 0;
};

}  // namespace

QSize OuterSize(const QWidget* window) {
    const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (Framed(window) || parent == nullptr || !parent->isVisible()) {
        return window->size() + FrameExtra(window);
    }
    return window->size() + FrameExtra(parent);
}

void CenterOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->geometry();
    const QSize frame = OuterSize(window);
    const QPoint centred(area.x() + std::max(0, (area.width() - frame.width()) / 2),
                         area.y() + std::max(0, (area.height() - frame.height()) / 2));
    QWindow* handle = window->windowHandle();
    if (handle == nullptr) {
        window->move(centred);
        return;
    }
    if (handle->framePosition() != centred || !window->testAttribute(Qt::WA_Moved)) {
        handle->setFramePosition(centred);
        window->setAttribute(Qt::WA_Moved);
    }
}

void WhileFraming(QWidget* window, std::function<void()> place) {
    if (QWindow* handle = window->windowHandle()) {
        handle->installEventFilter(new FrameWatch(window, std::move(place)));
    }
}

void CenterOnFirstShowing(QWidget* window) {
    CenterOnScreen(window);
    WhileFraming(window, [window] { CenterOnScreen(window); });
}
