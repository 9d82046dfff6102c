#include "Database.h"

#include "DataError.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The engine counts its memory under a lock of the whole process, on every allocation and
// free: a few dozen of each for every row read. Nothing here reads the counts, so counting is
// switched off, before anything in the process starts the engine (which would refuse it).
static const int kMemoryNotCounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

// Another writer's short lock waits instead of failing.
constexpr int kBusyTimeoutMs = 5000;

static void configure(sqlite3* db, bool readOnly)
{
    // A committed write survives a crash.
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (!readOnly)
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
}

// The columns of a table, lower case and sorted, from its own description (a statement made
// of the loaded schema, with no query to plan); nullopt when the engine could not read it.
// A table that is not there has none (an empty file reads as a database without tables).
static std::optional<QStringList> columnsIn(sqlite3* db, const QString& table)
{
    sqlite3_stmt* s = nullptr;
    const QByteArray pragma = "PRAGMA main.table_info(" + table.toLatin1() + ")";
    if (sqlite3_prepare_v2(db, pragma.constData(), int(pragma.size()), &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return std::nullopt;
    }
    QStringList found;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        found << QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))).toLower());
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE)
        return std::nullopt;
    found.sort();
    return found;
}

static const char* const kOurTables[] = {"test1", "test2", "test3"};

// Our tables and columns as the schema makes them, read once from a database in memory.
static const std::map<QString, QStringList>& ourTables()
{
    static const std::map<QString, QStringList> tables = [] {
        std::map<QString, QStringList> made;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) == SQLITE_OK
            && sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK)
            for (const char* table : kOurTables)
                if (const auto columns = columnsIn(db, QLatin1String(table)); columns && !columns->isEmpty())
                    made[QLatin1String(table)] = *columns;
        sqlite3_close(db);
        if (made.size() != std::size(kOurTables))
            qFatal("the database schema cannot be made");
        return made;
    }();
    return tables;
}

QStringList Database::columnsOf(const QString& table)
{
    const auto it = ourTables().find(table.toLower());
    return it == ourTables().end() ? QStringList() : it->second;
}

// Whether the file holds our three tables with their columns, read through the engine alone.
// -1 when the engine could not read it.
static int isOurs(sqlite3* db)
{
    for (const auto& [table, columns] : ourTables()) {
        const auto found = columnsIn(db, table);
        if (!found)
            return -1;
        // A view lists its columns too; only a table is ours.
        if (*found != columns || sqlite3_table_column_metadata(db, "main", table.toLatin1().constData(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != SQLITE_OK)
            return 0;
    }
    return 1;
}

static bool writable(const QByteArray& path) { return ::access(path.constData(), W_OK) == 0; }

// The engine makes the log and its index with the file's permissions. After a read of a file
// that we may not write they would stay read-only, and block every write once the file is
// writable again; so they are made beforehand with our own rights, and such files left by
// others are given back the rights of the file.
static void prepareCompanions(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    struct stat st {};
    if (::stat(file.constData(), &st) != 0)
        return;
    const bool fileWritable = writable(file);
    for (const char* suffix : {"-wal", "-shm"}) {
        const QByteArray companion = file + suffix;
        struct stat cs {};
        if (::stat(companion.constData(), &cs) != 0) {
            if (fileWritable)
                continue;
            // Created and closed before any connection of ours uses it: no lock of ours is on it.
            const int fd = ::open(companion.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, (st.st_mode & 0666) | S_IWUSR);
            if (fd >= 0)
                ::close(fd);
        } else if (fileWritable && !writable(companion)) {
            ::chmod(companion.constData(), (cs.st_mode & 07777) | (st.st_mode & 0666));
        }
    }
}

// The file as a URI that opens it without locks or a log: for a file in a folder where no log
// can be made, so that no one can be writing it through the engine.
static QByteArray immutableUri(const QString& path)
{
    return QByteArray("file:") + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/") + "?immutable=1";
}

// A failure to open the file, naming it.
static DataError withPath(int number, const QString& path)
{
    return DataError(number, describeError(number) + QStringLiteral("（") + path + QStringLiteral("）"));
}

// A connection set up as all of ours are: another writer's short lock waited for, extended
// codes. A connection is used by one thread only: the engine's own locking of it is not
// needed. Fails with NoPermission or FileNotFound naming the path.
static sqlite3* connect(const QByteArray& name, int flags, const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(name.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const int why = sqlite3_system_errno(db);
        sqlite3_close(db);
        throw withPath(why == EACCES || why == EPERM ? err::NoPermission : err::FileNotFound, path);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    return db;
}

std::shared_ptr<Database> Database::open(const QString& path, bool readOnly)
{
    const QFileInfo info(path);
    const DataError notOurs(err::UnrecognizedFormat, describeError(err::UnrecognizedFormat));
    if (path.isEmpty() || !info.isFile())
        throw withPath(err::FileNotFound, path);
    prepareCompanions(path);
    QByteArray openedName = path.toUtf8();
    int openedFlags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    sqlite3* db = connect(openedName, openedFlags, path);
    // Our tables and their columns tell our database from any other, before anything is written.
    int ours = isOurs(db);
    const int code = sqlite3_extended_errcode(db);
    const bool noLog = ours < 0 && ((code & 0xff) == SQLITE_READONLY || (code & 0xff) == SQLITE_CANTOPEN);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    if (noLog && !writable(folder)) {
        const QByteArray immutable = immutableUri(path);
        const int immutableFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        sqlite3* fallback = nullptr;
        try {
            fallback = connect(immutable, immutableFlags, path);
        } catch (const DataError&) {
            // The first connection's failure is the one to report.
        }
        if (fallback) {
            sqlite3_close(db);
            db = fallback;
            openedName = immutable;
            openedFlags = immutableFlags;
            ours = isOurs(db);
            readOnly = true;
        }
    }
    if (ours != 1) {
        const int errcode = sqlite3_errcode(db) & 0xff;
        DataError e = ours == 0 || errcode == SQLITE_NOTADB ? notOurs : engineError(db);
        sqlite3_close(db);
        throw e;
    }
    configure(db, readOnly);
    std::shared_ptr<Database> opened(new Database(db, path, readOnly));
    opened->m_name = openedName;
    opened->m_flags = openedFlags;
    opened->m_file = info.canonicalFilePath();
    opened->noteFile();
    return opened;
}

std::shared_ptr<Database> Database::reader() const
{
    // The file was found ours, and how it opens, when this connection was made.
    const int flags = (m_flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    sqlite3* db = connect(m_name, flags, m_path);
    std::shared_ptr<Database> opened(new Database(db, m_path, true));
    opened->m_name = m_name;
    opened->m_flags = flags;
    opened->m_file = m_file;
    return opened;
}

Database::~Database() { sqlite3_close_v2(m_db); }

void Database::exec(const char* sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw engineError(m_db);
}

namespace {
// How each reader of this process that may hold a snapshot lets it go, with its file.
struct SnapshotHolders {
    std::recursive_mutex lock;
    std::map<std::uint64_t, std::pair<QString, std::function<void()>>> byId;
    std::uint64_t next = 0;
};
SnapshotHolders& snapshotHolders()
{
    static auto* holders = new SnapshotHolders;
    return *holders;
}
} // namespace

std::shared_ptr<void> Database::onWrite(std::function<void()> letGo) const
{
    SnapshotHolders& h = snapshotHolders();
    std::lock_guard guard(h.lock);
    const std::uint64_t id = h.next++;
    h.byId.emplace(id, std::make_pair(m_file, std::move(letGo)));
    return std::shared_ptr<void>(nullptr, [id](void*) {
        SnapshotHolders& h = snapshotHolders();
        std::lock_guard guard(h.lock);
        h.byId.erase(id);
    });
}

void Database::write(const std::function<void()>& work)
{
    // A snapshot held by any reader of ours would keep this write in the log, and the file's
    // stamp unknown: a copy over the file would then go unseen.
    {
        SnapshotHolders& h = snapshotHolders();
        std::lock_guard guard(h.lock);
        for (const auto& [id, holder] : h.byId)
            if (holder.first == m_file)
                holder.second();
    }
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw engineError(m_db);
    try {
        requireSameFile();
        work();
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw engineError(m_db);
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    checkpoint();
}

static bool statOf(const QString& path, qint64& mtimeNs, qint64& size)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    size = qint64(st.st_size);
    return true;
}

static qint64 dataVersion(sqlite3* db)
{
    sqlite3_stmt* s = nullptr;
    qint64 v = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        v = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return v;
}

// Called holding the write lock: no connection, ours or another's, can commit meanwhile.
void Database::requireSameFile()
{
    int moved = 0;
    sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved);
    qint64 mtimeNs = 0, size = 0;
    if (moved || !statOf(m_path, mtimeNs, size))
        throw DataError(err::FileReplaced, describeError(err::FileReplaced));
    // Every change made through the engine is a commit that this connection counts; a file
    // changed without one was copied over or written by something else.
    if (m_seen.known && (mtimeNs != m_seen.mtimeNs || size != m_seen.size) && dataVersion(m_db) == m_seen.dataVersion)
        throw DataError(err::FileReplaced, describeError(err::FileReplaced));
}

// Notes the file as it is now, when its log is empty: the file alone then holds every commit.
// The count of commits is read first: another process's commit after it moves the count that
// a later write compares, so the file's time, perhaps already changed by that commit, is never
// paired with a count that includes it (which would refuse every later write).
void Database::noteFile()
{
    m_seen.dataVersion = dataVersion(m_db);
    qint64 walMtime = 0, walSize = 0;
    m_seen.known = !statOf(m_path + QStringLiteral("-wal"), walMtime, walSize) || walSize == 0;
    m_seen.known = m_seen.known && statOf(m_path, m_seen.mtimeNs, m_seen.size);
}

void Database::checkpoint()
{
    if (m_readOnly)
        return;
    // A reader of ours may hold the log (a keyset still filling): the log then waits for the
    // next write, as this write must not fail or wait on it.
    // The pages are copied and synced first without the write lock, so that another writer is
    // held only for the log's reset.
    sqlite3_busy_timeout(m_db, 0);
    sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    const int rc = sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    if (rc == SQLITE_OK)
        noteFile();
    else
        m_seen.known = false;
}

void Database::create(const QString& path)
{
    if (QFileInfo::exists(path))
        throw DataError(err::EngineError, QStringLiteral("数据库文件已存在：") + path);
    sqlite3* db = connect(path.toUtf8(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, path);
    configure(db, false);
    std::shared_ptr<Database> owner(new Database(db, path, false));
    owner->m_name = path.toUtf8();
    owner->m_flags = SQLITE_OPEN_READWRITE;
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
    case SQLITE_FULL:
        return error(err::DiskFull);
    case SQLITE_IOERR:
        return error(err::IoError);
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return error(err::NoPermission);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return error(err::LockedByOther);
    case SQLITE_READONLY:
        return error(err::ReadOnly);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        // A damaged file says no more to the user than a foreign one: it cannot serve.
        return error(err::UnrecognizedFormat);
    case SQLITE_CANTOPEN: {
        const int why = sqlite3_system_errno(db);
        if (why == EACCES || why == EPERM)
            return error(err::NoPermission);
        if (why == EROFS)
            return error(err::ReadOnly);
        return error(err::FileNotFound);
    }
    default:
        return DataError(err::EngineError, describeError(err::EngineError) + message);
    }
}

} // namespace data
