#pragma once
#include <QString>
#include <memory>

struct sqlite3;

namespace data {

// One shared (not exclusive) connection to the database file.
class Database {
public:
    // Fails with DataError FileNotFound when the file is missing or cannot be opened.
    static std::shared_ptr<Database> open(const QString& path, bool readOnly = false);
    ~Database();
    sqlite3* handle() const { return m_db; }
    const QString& path() const { return m_path; }

    // Creates the schema in a new file (the admin tool's work).
    static void create(const QString& path);

private:
    Database(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}
    sqlite3* m_db;
    QString m_path;
};

} // namespace data
