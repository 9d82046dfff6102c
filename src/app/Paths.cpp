#include "Paths.h"

#include <QDir>
#include <QStandardPaths>

namespace app {

namespace {
QString& folder()
{
    static QString f;
    return f;
}
} // namespace

void useDataFolder(const QString& name) { folder() = name; }

QString dataFolder() { return folder().isEmpty() ? userDataFolder() : folder(); }
QString databasePath() { return QDir(dataFolder()).filePath(QStringLiteral("test2.mdb")); }
QString accountPath() { return QDir(dataFolder()).filePath(QStringLiteral("account.ini")); }

// The AppDataLocation of an application named "quenlo", whatever name the running executable
// has: the program and its admin tool must find the same folder.
QString userDataFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("quenlo"));
}

} // namespace app
