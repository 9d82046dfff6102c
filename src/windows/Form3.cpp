#include "Form3.h"

namespace windows {

Form3::Form3(const QString&)
    : toolkit::Window(QStringLiteral("Form3"))
{
    setWindowTitle(QStringLiteral("Form3"));
    setClientGeometryTwips(7815, 3390, 6630, 4845);
}

} // namespace windows
