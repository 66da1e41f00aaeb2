// Places a window in the middle of its screen, as a window does on its first showing.
#pragma once

#include <functional>

#include <QSize>

class QWidget;

// The window's size with its frame. Before the window manager has framed it, with the frame of
// its parent window, if that shows: the same window manager frames both alike.
QSize OuterSize(const QWidget* window);

// Left (screen width - window width) div 2 and top likewise, frame included, never below 0.
void CenterOnScreen(QWidget* window);

// For a window about to show: runs `place` whenever the window's frame changes, for a moment
// after the window is first exposed; a frame is only known some time after the window has
// shown.
void WhileFraming(QWidget* window, std::function<void()> place);

// For a window's first showing, from its showEvent: centres it now, and again once framed.
void CenterOnFirstShowing(QWidget* window);
