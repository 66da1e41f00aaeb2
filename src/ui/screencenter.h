// Places a window in the middle of its screen, as a window does on its first showing.
#pragma once

class QWidget;

// Left (screen width - window width) div 2 and top likewise, frame included, never below 0.
void CenterOnScreen(QWidget* window);
