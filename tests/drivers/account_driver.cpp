// quenlo-admin's account command on a setting file the test chooses:
//     account_driver SETTING_PATH account set USER_NUMBER | account check
#include "commands.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc < 3)
        return 2;
    // argv[1], the setting's path, takes the place of the program name.
    std::optional<QStringList> args = admin::commandLine(argc - 1, argv + 1);
    if (!args)
        return 2;
    if (args->takeFirst() != QLatin1String("account"))
        return 2;
    return admin::accountCommand(*args, QFile::decodeName(argv[1]));
}
