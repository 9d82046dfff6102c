#pragma once
#include <functional>

class QAbstractButton;

namespace toolkit {

// Runs a handler so that no exception crosses Qt's event loop: a failure is shown
// in one message box and the program goes on. Either way the mouse pointer is the
// default once the handler is over.
void guarded(const std::function<void()>& handler);

// Connects a button's click to a guarded handler.
void onClick(QAbstractButton* button, std::function<void()> handler);

} // namespace toolkit
