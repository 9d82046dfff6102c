#pragma once
#include "DataError.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

struct sqlite3;

namespace data {

// One shared (not exclusive) connection to the database file.
class Database {
public:
    // Fails with DataError FileNotFound when the file is missing or cannot be opened,
    // NoPermission when it may not be read, UnrecognizedFormat when it is no database of ours.
    // Nothing but the engine opens the file: closing any other descriptor of it would drop the
    // locks that the process's connections hold on it.
    static std::shared_ptr<Database> open(const QString& path, bool readOnly = false);
    // Another read-only connection to the same file, opened as this one was: for a reader that
    // must keep its own snapshot. It never writes, so it is not set up for writing.
    std::shared_ptr<Database> reader() const;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    sqlite3* handle() const { return m_db; }
    const QString& path() const { return m_path; }
    bool isReadOnly() const { return m_readOnly; }

    // Creates a new file with the schema (the admin tool's work); fails when the file exists.
    static void create(const QString& path);
    // The schema that create() lays down.
    static const char* schema();

    // Every column of one of our tables (in lower case, not in table order); none for any other
    // table. An open database has been found to hold them all.
    static QStringList columnsOf(const QString& table);

    // Runs statements without parameters; fails with the DataError of the engine's refusal.
    void exec(const char* sql);

    // Runs work as one write transaction. Refused with FileReplaced, nothing written, when the
    // path no longer names the file open or the file was rewritten outside the engine. After
    // the commit the write-ahead log is emptied where no reader holds it, so that a log left by
    // a killed process holds nothing to apply to a file put at the path meanwhile.
    void write(const std::function<void()>& work);

    // A reader of this process that may hold a snapshot of this file (a keyset still being
    // read) registers how to let it go: every write to the file, through any connection of the
    // process, first calls it, so that only other processes' readers can keep the log from
    // being emptied. Registered while the returned handle lives; the call may throw, which
    // fails the write.
    std::shared_ptr<void> onWrite(std::function<void()> letGo) const;

private:
    Database(sqlite3* db, QString path, bool readOnly) : m_db(db), m_path(std::move(path)), m_readOnly(readOnly) {}
    void requireSameFile();
    void noteFile();
    // Empties the write-ahead log into the file, without waiting on any reader.
    void checkpoint();
    sqlite3* m_db;
    QString m_path;
    bool m_readOnly;
    QByteArray m_name; // as given to the engine, with its open flags
    int m_flags = 0;
    QString m_file; // the file's full name, the same for every connection of the process to it
    // The file as last seen whole (its log empty), and the engine's count of other
    // connections' commits then: a change of the file without a commit was made outside it.
    struct Stamp {
        bool known = false;
        qint64 mtimeNs = 0;
        qint64 size = 0;
        qint64 dataVersion = 0;
    } m_seen;
};

// The DataError for the engine's last failure on a connection.
DataError engineError(sqlite3* db);

} // namespace data
