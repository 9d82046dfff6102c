#pragma once
#include <QString>

namespace app {

// The teacher account: a user number and an Argon2id digest (with its salt) of the
// password, kept in one INI file. The password itself is never stored.
class Account {
public:
    enum class State { Set, Missing, Unreadable };

    // Reads the setting once; a missing or garbled file gives an account no attempt matches.
    static Account load(const QString& path);
    // Writes the setting, replacing what was there. Returns an empty string, or why it failed.
    static QString save(const QString& path, const QString& userNumber, const QString& password);

    State state() const { return m_state; }
    // What is wrong with the setting and how to set it; empty when it is set.
    QString problem() const;

    // Both parts are always compared, after leading and trailing blanks are removed.
    bool matches(const QString& typedUser, const QString& typedPassword) const;

    // Removes leading and trailing blanks: the ASCII space and the full-width space.
    static QString trimBlanks(const QString& text);

private:
    State m_state = State::Missing;
    QString m_path;
    QString m_user;
    QByteArray m_digest;
};

} // namespace app
