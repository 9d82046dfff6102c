#include "Form2.h"

namespace windows {

Form2::Form2(const QString&)
    : toolkit::Window(QStringLiteral("Form2"))
{
    setWindowTitle(QStringLiteral("学生Quenlo"));
    setClientGeometryTwips(6945, 5685, 6465, 6990);
}

} // namespace windows
