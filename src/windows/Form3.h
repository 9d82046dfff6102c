#pragma once
#include "GradeView.h"

#include <toolkit/Window.h>

namespace windows {

// The student query window: the joined grade view, read-only, one row at a time.
class Form3 : public toolkit::Window {
    Q_OBJECT
public:
    explicit Form3(const QString& databasePath);

    bool queryUnload() override;

private:
    GradeView m_view;
};

} // namespace windows
