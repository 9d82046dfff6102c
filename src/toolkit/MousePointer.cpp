#include "MousePointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace toolkit {

namespace {
Pointer g_shape = Pointer::Default;
}

void setMousePointer(Pointer shape)
{
    g_shape = shape;
    // Qt keeps a stack of override cursors; we use it as a single setting.
    if (shape == Pointer::Hourglass) {
        if (QGuiApplication::overrideCursor())
            QGuiApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
}

Pointer mousePointer() { return g_shape; }

} // namespace toolkit
