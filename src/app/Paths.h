#pragma once
#include <QString>

namespace app {

// The one fixed folder of the program's setting and database, the same for every window.
// Each executable's main names it once at start, as it was built; an empty name stands for
// the user's data folder (userDataFolder).
void useDataFolder(const QString& folder);
QString dataFolder();
QString databasePath(); // <data folder>/test2.mdb
QString accountPath();  // <data folder>/account.ini

// Where the desktop's conventions keep this user's data of the program: ~/.local/share/quenlo.
QString userDataFolder();

} // namespace app
