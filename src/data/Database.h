#pragma once
#include "DataError.h"

#include <QString>
#include <memory>

struct sqlite3;

namespace data {

// One shared (not exclusive) connection to the database file.
class Database {
public:
    // Fails with DataError FileNotFound when the file is missing or cannot be opened,
    // UnrecognizedFormat when it is no database of ours.
    static std::shared_ptr<Database> open(const QString& path, bool readOnly = false);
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

    // Runs statements without parameters; fails with the DataError of the engine's refusal.
    void exec(const char* sql);

private:
    Database(sqlite3* db, QString path, bool readOnly) : m_db(db), m_path(std::move(path)), m_readOnly(readOnly) {}
    sqlite3* m_db;
    QString m_path;
    bool m_readOnly;
};

// The DataError for the engine's last failure on a connection.
DataError engineError(sqlite3* db);

} // namespace data
