#pragma once
#include <toolkit/Window.h>

namespace windows {

// One of the three table editors, "Test1", "Test2" or "Test3".
class TableEditor : public toolkit::Window {
    Q_OBJECT
public:
    TableEditor(const QString& name, const QString& databasePath);
};

} // namespace windows
