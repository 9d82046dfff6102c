#include "commands.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    QStringList args = qapp.arguments();
    args.removeFirst();
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    if (command == QLatin1String("account"))
        return admin::accountCommand(args);
    if (command == QLatin1String("database"))
        return admin::databaseCommand(args);
    QTextStream(stderr) << "usage: quenlo-admin account set USER_NUMBER   (password from the terminal or standard input)\n"
                           "       quenlo-admin account check\n"
                           "       quenlo-admin database create [--demo] [--if-missing]\n"
                           "Both work in the program's data folder.\n";
    return 2;
}
