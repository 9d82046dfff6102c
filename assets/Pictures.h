#pragma once
#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace assets {

// The image of that name ("picture01" to "picture18"), decoded on first use and
// shared by every place that shows it. A null pixmap for an unknown name.
QPixmap picture(const QString& name);

// Starts decoding those images, in that order, on a thread of their own, so that picture()
// finds them ready or waits only for what is left. Call from the GUI thread.
void prefetch(const QStringList& names);

// The bytes the program carries for that image or for "icon", as they were encoded;
// empty for an unknown name.
QByteArray encodedPicture(const QString& name);

// The names decoded so far, in the order of their first use.
QStringList decodedPictures();

// The application icon: one 48 x 48 image of 256 colours.
QIcon applicationIcon();

} // namespace assets
