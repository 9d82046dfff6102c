#include "commands.h"

namespace admin {
int databaseCommand(const QStringList&) { return 2; }
} // namespace admin
