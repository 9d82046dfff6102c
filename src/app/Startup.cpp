#include "Startup.h"

#include "Account.h"
#include "Paths.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <toolkit/Controls.h>
#include <toolkit/MessageBox.h>
#include <toolkit/Windows.h>
#include <windows/Form1.h>
#include <windows/Form2.h>
#include <windows/Form3.h>
#include <windows/TableEditor.h>
#include <windows/WindowPictures.h>

namespace app {

void installTranslations()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

int run(int argc, char** argv, const QString& folder)
{
    toolkit::startFontSetup();
    // The program takes nothing from its command line: Qt is handed the program name alone.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication qapp(qtArgc, argv);
    // Form1's pictures decode on other threads while the fonts load and its controls are made.
    windows::prefetchWindowPictures(QStringLiteral("Form1"));
    // Lets the desktop match the windows to the program's entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("quenlo"));
    // The program ends when its last window is closed (toolkit::unload), never because a
    // message box was the last window on screen while the next window was still loading.
    QApplication::setQuitOnLastWindowClosed(false);
    toolkit::installFonts();
    installTranslations();
    useDataFolder(folder);

    const Account account = Account::load(accountPath());

    toolkit::registerWindow(QStringLiteral("Form1"), [account] {
        return new windows::Form1(
            [account](const QString& user, const QString& password) { return account.matches(user, password); });
    });
    toolkit::registerWindow(QStringLiteral("Form2"), [] { return new windows::Form2(databasePath()); });
    toolkit::registerWindow(QStringLiteral("Form3"), [] { return new windows::Form3(databasePath()); });
    for (const QString& name : {QStringLiteral("Test1"), QStringLiteral("Test2"), QStringLiteral("Test3")})
        toolkit::registerWindow(name, [name] { return new windows::TableEditor(name, databasePath()); });

    if (account.state() != Account::State::Set)
        toolkit::msgBox(account.problem(), 48);

    toolkit::show(QStringLiteral("Form1"));
    return qapp.exec();
}

} // namespace app
