#include "Database.h"

#include "DataError.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace data {

// Keys are text so that student and course numbers keep their leading zeros; a key may be
// neither empty nor repeated. Test2 holds one mark per student and course, so its key is the
// pair. No foreign keys: a mark may outlive its student or course and then simply has no row
// in the joined grade view. The length rules count characters and are named "<column>_length"
// and the non-empty rules "<column>_required", so that a refusal can say which rule it was.
// A key of blanks alone, ASCII or full-width (U+3000, typed by a Chinese input method), is empty.
// STRICT tables keep every stored value of its column's type, whoever writes it.
static const char kSchema[] = R"sql(
-- Students. The name and sex limits are those of the student editor's boxes; the engine
-- enforces them too, since the grade console's boxes have no limit.
CREATE TABLE Test1 (
    SNo  TEXT NOT NULL PRIMARY KEY CONSTRAINT SNo_required CHECK (trim(SNo, char(32, 12288)) <> ''),
    name TEXT CONSTRAINT name_length CHECK (length(name) <= 20),
    sex  TEXT CONSTRAINT sex_length CHECK (length(sex) <= 10),
    age  INTEGER            -- whole years
) STRICT;

-- Marks: one per student and course. A mark may have fractions (87.5).
CREATE TABLE Test2 (
    SNo  TEXT NOT NULL CONSTRAINT SNo_required CHECK (trim(SNo, char(32, 12288)) <> ''),
    CNo  TEXT NOT NULL CONSTRAINT CNo_required CHECK (trim(CNo, char(32, 12288)) <> ''),
    mark REAL,
    PRIMARY KEY (SNo, CNo)
) STRICT;

-- Courses. The class limit is that of the course editor's box; xuefen (credit) may be 1.5.
CREATE TABLE Test3 (
    CNo    TEXT NOT NULL PRIMARY KEY CONSTRAINT CNo_required CHECK (trim(CNo, char(32, 12288)) <> ''),
    class  TEXT CONSTRAINT class_length CHECK (length(class) <= 50),
    xuefen REAL
) STRICT;
)sql";

const char* Database::schema() { return kSchema; }

// Another writer's short lock waits instead of failing.
constexpr int kBusyTimeoutMs = 5000;

static void configure(sqlite3* db, bool readOnly)
{
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    // A committed write survives a crash.
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (!readOnly)
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
}

// Whether the file begins as a database file does: the engine would take an empty file for a
// new database and write to it.
static bool looksLikeDatabase(QFile& file)
{
    static const QByteArray header("SQLite format 3\0", 16);
    constexpr qint64 kSmallestPage = 512;
    return file.size() >= kSmallestPage && file.read(header.size()) == header;
}

std::shared_ptr<Database> Database::open(const QString& path, bool readOnly)
{
    const QFileInfo info(path);
    const DataError notFound(err::FileNotFound, describeError(err::FileNotFound) + QStringLiteral("（") + path + QStringLiteral("）"));
    const DataError notOurs(err::UnrecognizedFormat, describeError(err::UnrecognizedFormat));
    if (path.isEmpty() || !info.isFile())
        throw notFound;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw notFound;
        if (!looksLikeDatabase(file))
            throw notOurs;
    }
    sqlite3* db = nullptr;
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw notFound;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    // Our three tables tell our database from any other, before anything is written to it.
    sqlite3_stmt* s = nullptr;
    int tables = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND lower(name) IN ('test1','test2','test3')", -1, &s, nullptr) == SQLITE_OK
        && sqlite3_step(s) == SQLITE_ROW)
        tables = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    if (tables != 3) {
        const int code = sqlite3_errcode(db) & 0xff;
        DataError e = tables >= 0 || code == SQLITE_NOTADB ? notOurs : engineError(db);
        sqlite3_close(db);
        throw e;
    }
    configure(db, readOnly);
    return std::shared_ptr<Database>(new Database(db, path, readOnly));
}

Database::~Database() { sqlite3_close_v2(m_db); }

void Database::exec(const char* sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw engineError(m_db);
}

void Database::create(const QString& path)
{
    if (QFileInfo::exists(path))
        throw DataError(err::EngineError, QStringLiteral("数据库文件已存在：") + path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        throw DataError(err::EngineError, describeError(err::EngineError) + why);
    }
    configure(db, false);
    std::shared_ptr<Database> owner(new Database(db, path, false));
    owner->exec("BEGIN");
    owner->exec(kSchema);
    owner->exec("COMMIT");
}

static QString constraintName(const QString& message)
{
    // "CHECK constraint failed: name_length", "NOT NULL constraint failed: Test1.SNo"
    const int colon = message.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : message.mid(colon + 1).trimmed();
}

DataError engineError(sqlite3* db)
{
    const int code = sqlite3_extended_errcode(db);
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    auto error = [](int number) { return DataError(number, describeError(number)); };
    // A refused value names its column as the engine does: "Test1.SNo", or bare from a rule's name.
    const QString named = constraintName(message);
    switch (code) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
        // A key of several columns is no one field to mend.
        return named.contains(QLatin1Char(',')) ? error(err::DuplicateKey) : DataError::ofField(err::DuplicateKey, named);
    case SQLITE_CONSTRAINT_NOTNULL:
        return DataError::ofField(err::RequiredValue, named);
    case SQLITE_CONSTRAINT_DATATYPE:
        return error(err::TypeConversion);
    case SQLITE_CONSTRAINT_CHECK: {
        static const QLatin1String kLength("_length"), kRequired("_required");
        if (named.endsWith(kLength))
            return DataError::ofField(err::TextTooLong, named.chopped(kLength.size()));
        if (named.endsWith(kRequired))
            return DataError::ofField(err::RequiredValue, named.chopped(kRequired.size()));
        break;
    }
    default:
        break;
    }
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return error(err::LockedByOther);
    case SQLITE_READONLY:
        return error(err::ReadOnly);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        // A damaged file says no more to the user than a foreign one: it cannot serve.
        return error(err::UnrecognizedFormat);
    case SQLITE_CANTOPEN:
        return error(err::FileNotFound);
    default:
        return DataError(err::EngineError, describeError(err::EngineError) + message);
    }
}

} // namespace data
