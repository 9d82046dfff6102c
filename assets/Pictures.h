#pragma once
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace assets {

// The image of that name ("picture01" to "picture18"), decoded on first use and
// shared by every place that shows it. A null pixmap for an unknown name.
QPixmap picture(const QString& name);

// The application icon.
QIcon applicationIcon();

} // namespace assets
