#include "commands.h"

namespace admin {
int accountCommand(const QStringList&) { return 2; }
} // namespace admin
