#include "TableEditor.h"

namespace windows {

TableEditor::TableEditor(const QString& name, const QString&)
    : toolkit::Window(name)
{
    setWindowTitle(name);
}

} // namespace windows
