#pragma once
#include <QRect>

class QWidget;

namespace toolkit {

// 1440 twips to the inch, at the screen's logical resolution.
int twipsToPixelsX(int twips);
int twipsToPixelsY(int twips);
QRect twipsRect(int left, int top, int width, int height);

// Places a control from its twips inside its parent's client area.
void placeTwips(QWidget* w, int left, int top, int width, int height);

} // namespace toolkit
