#pragma once
#include <QString>

namespace app {

// The one fixed folder of the program's setting and database, chosen when it is built.
QString dataFolder();
QString databasePath(); // <data folder>/test2.mdb
QString accountPath();  // <data folder>/account.ini

} // namespace app
