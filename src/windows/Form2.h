#pragma once
#include "GradeView.h"

#include <toolkit/Window.h>

namespace windows {

// The teacher's grade console over the joined grade view, one row at a time.
class Form2 : public toolkit::Window {
    Q_OBJECT
public:
    explicit Form2(const QString& databasePath);

    bool queryUnload() override;

private:
    GradeView m_view;
};

} // namespace windows
