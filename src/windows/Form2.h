#pragma once
#include <toolkit/Window.h>

namespace windows {

// The teacher's grade console.
class Form2 : public toolkit::Window {
    Q_OBJECT
public:
    explicit Form2(const QString& databasePath);
};

} // namespace windows
