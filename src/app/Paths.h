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

// Makes the data folder (or another folder of the program's data) when it is missing, its own
// mode 0700 whatever the umask, so that the setting kept in it is not refused as exposed; a
// folder that is there already is left as it is. False when it is not a folder afterwards.
bool makeDataFolder(const QString& folder = dataFolder());

// Where the desktop's conventions keep this user's data of the program: ~/.local/share/quenlo.
QString userDataFolder();

} // namespace app
