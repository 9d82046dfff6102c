#include "Paths.h"

#include "buildconfig.h"

#include <QDir>

namespace app {

QString dataFolder() { return QString::fromUtf8(QUENLO_DATA_DIR); }
QString databasePath() { return QDir(dataFolder()).filePath(QStringLiteral("test2.mdb")); }
QString accountPath() { return QDir(dataFolder()).filePath(QStringLiteral("account.ini")); }

} // namespace app
