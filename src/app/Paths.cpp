#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

bool makeDataFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QString path = QFileInfo(folder).absoluteFilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    if (!QDir().mkdir(path, kOwnerOnly))
        return QFileInfo(path).isDir(); // made meanwhile by another process: as that one made it
    // mkdir applies the umask; one that takes the owner's own bits must not leave it unusable.
    return QFile::setPermissions(path, kOwnerOnly);
}

// The AppDataLocation of an application named "quenlo", whatever name the running executable
// has: the program and its admin tool must find the same folder.
QString userDataFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("quenlo"));
}

} // namespace app
