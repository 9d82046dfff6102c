#pragma once
#include <QString>

namespace app {

// Reads the teacher account setting from the data folder, shows Form1 and runs the event loop.
// The folder is fixed by the executable; an empty one is the user's data folder.
int run(int argc, char** argv, const QString& dataFolder);

// Loads the toolkit's own Chinese texts (the message boxes' buttons), whatever the locale.
void installTranslations();

} // namespace app
