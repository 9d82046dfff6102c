#pragma once
#include <QString>
#include <functional>
#include <optional>

namespace app {

// The teacher account: a user number and an Argon2id digest (with its salt) of the
// password, kept in one INI file. The password itself is never stored.
class Account {
public:
    enum class State { Set, Missing, Unreadable, Unsafe };

    // Why another user could replace the setting: the file or its folder is writable by
    // others, or belongs to another user.
    struct Exposure {
        enum class Kind { WritableByOthers, OwnedByOther };
        Kind kind;
        QString path; // the file or the folder at fault
        bool isFolder;
    };

    // Reads the setting once; a missing, garbled or exposed file gives an account no attempt matches.
    static Account load(const QString& path);
    // Writes the setting, replacing what was there; the file is private to its owner from the
    // first byte. When another writer holds the setting's lock, waitingFor is told the lock
    // file's path before a short wait. Returns an empty string, or why it failed.
    static QString save(const QString& path, const QString& userNumber, const QString& password,
                        const std::function<void(const QString& lockPath)>& waitingFor = {});
    // How long save waits for another writer's lock before it gives up.
    static constexpr int kLockWaitMs = 5000;

    // What makes the setting file at path, or the folder it would go in, unsafe; nothing when safe.
    static std::optional<Exposure> exposure(const QString& path);
    // The exposure in words for the admin tool, with the command that mends it.
    static QString explain(const Exposure& exposure);

    State state() const { return m_state; }
    // Set when the state is Unsafe.
    const std::optional<Exposure>& unsafeBecause() const { return m_exposure; }
    // What is wrong with the setting and how to set it; empty when it is set.
    QString problem() const;

    // Both parts are always compared, after leading and trailing blanks are removed.
    bool matches(const QString& typedUser, const QString& typedPassword) const;

    // Removes leading and trailing blanks: the ASCII space and the full-width space.
    static QString trimBlanks(const QString& text);

private:
    QString unsafeProblem() const;

    State m_state = State::Missing;
    QString m_path;
    QString m_user;
    QByteArray m_digest;
    std::optional<Exposure> m_exposure;
};

} // namespace app
