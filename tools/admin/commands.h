#pragma once
#include <QStringList>
#include <optional>

namespace admin {

// The arguments after the program name, each decoded as UTF-8. Text in another encoding
// cannot be told from UTF-8 gone wrong, so it is refused (with a message) rather than guessed.
std::optional<QStringList> commandLine(int argc, char** argv);
// Strict UTF-8: nothing when the bytes are not valid UTF-8.
std::optional<QString> fromUtf8(QByteArrayView bytes);

// "account set USER" / "account check", on the setting file at settingPath.
int accountCommand(const QStringList& args, const QString& settingPath);
// "database create [--demo]", in the program's data folder.
int databaseCommand(const QStringList& args);

} // namespace admin
