#pragma once
#include <toolkit/Window.h>

namespace windows {

// The student query window.
class Form3 : public toolkit::Window {
    Q_OBJECT
public:
    explicit Form3(const QString& databasePath);
};

} // namespace windows
