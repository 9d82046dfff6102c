#pragma once
#include <QStringList>

namespace admin {

// "account set USER" / "account check", in the program's data folder.
int accountCommand(const QStringList& args);
// "database create [--demo]", in the program's data folder.
int databaseCommand(const QStringList& args);

} // namespace admin
