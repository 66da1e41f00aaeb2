// Places a window in the middle of its screen, as a window does on its first showing.
#pragma once

class QWidget;

// Left (screen width - window width) div 2 and top likewise, frame included, never below 0.
void CenterOnScreen(QWidget* window);

// For a window's first showing, from its showEvent: centres it now, and once more when it is
// first exposed if the window manager's frame has changed its size by then (a frame is only
// known after the window manager has put it around the window).
void CenterOnFirstShowing(QWidget* window);
