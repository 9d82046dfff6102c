/*
 * Starts the admin tool: it sets the data folder, decodes the arguments, and hands everything
 * after the first word to the account or database command, returning that command's exit status. A
 * wrong or missing command prints the usage, including the data folder, and returns 2.
 */
#include "commands.h"

#include <QCoreApplication>
#include <QTextStream>
#include <app/Paths.h>

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    // The build names the folder, the same as its program's (empty: the user's data folder).
    app::useDataFolder(QStringLiteral(QUENLO_DATA_FOLDER));
    // commandLine has already reported arguments that are not UTF-8, and 2 marks a bad command
    // line here as well.
    std::optional<QStringList> args = admin::commandLine(argc, argv);
    if (!args)
        return 2;
    // An empty command line gives an empty command, which leads to the usage message.
    const QString command = args->isEmpty() ? QString() : args->takeFirst();
    if (command == QLatin1String("account"))
        return admin::accountCommand(*args, app::accountPath());
    if (command == QLatin1String("database"))
        return admin::databaseCommand(*args);
    QTextStream(stderr) << "usage: quenlo-admin account set USER_NUMBER   (password from the terminal or standard input)\n"
                           "       quenlo-admin account check\n"
                           "       quenlo-admin database create [--demo] [--if-missing]\n"
                           "Both work in the program's data folder, "
                        << app::dataFolder() << "\n";
    return 2;
}
