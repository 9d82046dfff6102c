// quenlo-admin's account and database commands on a setting or data folder the test chooses:
//     account_driver SETTING_PATH account set USER_NUMBER | account check
//     account_driver DATA_FOLDER database create [--demo] [--if-missing]
#include "commands.h"

#include <QCoreApplication>
#include <QFile>
#include <app/Paths.h>

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc < 3)
        return 2;
    // argv[1], the setting's path or the data folder, takes the place of the program name.
    std::optional<QStringList> args = admin::commandLine(argc - 1, argv + 1);
    if (!args)
        return 2;
    const QString command = args->takeFirst();
    if (command == QLatin1String("database")) {
        app::useDataFolder(QFile::decodeName(argv[1]));
        return admin::databaseCommand(*args);
    }
    if (command != QLatin1String("account"))
        return 2;
    return admin::accountCommand(*args, QFile::decodeName(argv[1]));
}
