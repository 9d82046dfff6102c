#include "Recordset.h"

#include "Database.h"
#include "Keyset.h"

#include <QLocale>
#include <QObject>
#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sqlite3.h>
#include <vector>

namespace data {

namespace {

enum class Kind { Text, Integer, Number };
// Row: an existing row is current. Deleted: the current row was deleted (here or elsewhere).
// New: a row begun by AddNew, not yet written. Bof/Eof: before the first or past the last row.
enum class State { Bof, Row, Deleted, Eof, New };

struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;
// A key value as the engine gave it: its type, and its number or its bytes. Kept in place
// (a short key needs no memory of its own) so that reading a row allocates nothing for it.
struct KeyValue {
    int type = SQLITE_NULL;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes;
    void take(sqlite3_value* v)
    {
        type = sqlite3_value_type(v);
        switch (type) {
        case SQLITE_INTEGER: integer = sqlite3_value_int64(v); break;
        case SQLITE_FLOAT: real = sqlite3_value_double(v); break;
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
            bytes.assign(text, size_t(sqlite3_value_bytes(v)));
            break;
        }
        case SQLITE_BLOB: {
            const auto* blob = static_cast<const char*>(sqlite3_value_blob(v));
            bytes.assign(blob ? blob : "", size_t(sqlite3_value_bytes(v)));
            break;
        }
        default: break;
        }
    }
    void bindTo(sqlite3_stmt* s, int at) const
    {
        switch (type) {
        case SQLITE_INTEGER: sqlite3_bind_int64(s, at, integer); break;
        case SQLITE_FLOAT: sqlite3_bind_double(s, at, real); break;
        case SQLITE_TEXT: sqlite3_bind_text(s, at, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT); break;
        case SQLITE_BLOB: sqlite3_bind_blob(s, at, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT); break;
        default: sqlite3_bind_null(s, at); break;
        }
    }
};

// Tells a row from another that later took its rowids: a hash of its key values, exact types
// and bytes, taken in the keyset's order. It runs for every row the keyset meets, so it mixes
// eight bytes at a time; each value is used at once, on its statement's own thread.
class Identity {
public:
    void add(sqlite3_value* v)
    {
        const int type = sqlite3_value_type(v);
        if (type == SQLITE_INTEGER) {
            mix(std::uint64_t(type));
            mix(std::uint64_t(sqlite3_value_int64(v)));
        } else if (type == SQLITE_FLOAT) {
            const double d = sqlite3_value_double(v);
            std::uint64_t w;
            std::memcpy(&w, &d, sizeof w);
            mix(std::uint64_t(type));
            mix(w);
        } else if (type == SQLITE_NULL) {
            mix(std::uint64_t(type));
        } else {
            const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(v));
            const size_t size = size_t(sqlite3_value_bytes(v));
            mix(std::uint64_t(type) << 32 | size);
            size_t i = 0;
            for (; i + 8 <= size; i += 8) {
                std::uint64_t w;
                std::memcpy(&w, bytes + i, 8);
                mix(w);
            }
            if (i < size) {
                std::uint64_t w = 0;
                for (size_t b = i; b < size; ++b)
                    w = w << 8 | bytes[b];
                mix(w);
            }
        }
    }
    std::uint32_t value() const
    {
        const std::uint64_t h = m_h * 0xC4CEB9FE1A85EC53ull;
        return std::uint32_t(h ^ (h >> 32));
    }

private:
    void mix(std::uint64_t word)
    {
        m_h = (m_h ^ word) * 0xFF51AFD7ED558CCDull;
        m_h ^= m_h >> 32;
    }
    std::uint64_t m_h = 0x9E3779B97F4A7C15ull;
};

// The identity of result columns from..from+count (each taken once: one lock of the connection).
std::uint32_t identityOf(sqlite3_stmt* s, int from, int count)
{
    Identity id;
    for (int c = from; c < from + count; ++c)
        id.add(sqlite3_column_value(s, c));
    return id.value();
}

DataError error(int number) { return DataError(number, describeError(number)); }

Stmt prepare(sqlite3* db, const QString& sql, unsigned flags = 0)
{
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db, sql.toUtf8().constData(), -1, flags, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        throw engineError(db);
    }
    return Stmt(s);
}

QString quoted(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// The column kind from its declared type, by the engine's affinity rules.
Kind kindOf(const char* declared)
{
    const QString t = QString::fromUtf8(declared ? declared : "").toUpper();
    if (t.contains(QLatin1String("INT")))
        return Kind::Integer;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return Kind::Text;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB"))
        || t.contains(QLatin1String("NUM")) || t.contains(QLatin1String("DEC")))
        return Kind::Number;
    return Kind::Text;
}

// UTF-8 into a string, as QString::fromUtf8 reads it. An ASCII text (a number, a student or
// course number) goes into the string's own buffer when no one else holds it and it is large
// enough, as the column's text of an earlier row mostly is: no allocation.
void assignUtf8(QString& to, const char* bytes, qsizetype size)
{
    if (size > 0 && to.isDetached() && to.capacity() >= size) {
        qsizetype i = 0;
        while (i < size && static_cast<unsigned char>(bytes[i]) < 0x80)
            ++i;
        if (i == size) {
            to.resize(size);
            char16_t* out = reinterpret_cast<char16_t*>(to.data());
            for (i = 0; i < size; ++i)
                out[i] = char16_t(bytes[i]);
            return;
        }
    }
    to = QString::fromUtf8(bytes, size);
}

void assignNumber(QString& to, qint64 n)
{
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    assignUtf8(to, digits, r.ptr - digits);
}

// A number of tenths (875 for 87.5) as a decimal with one place.
void assignTenths(QString& to, qint64 tenths)
{
    char digits[32];
    char* at = digits;
    if (tenths < 0)
        *at++ = '-';
    const std::uint64_t magnitude = tenths < 0 ? 0 - std::uint64_t(tenths) : std::uint64_t(tenths);
    at = std::to_chars(at, digits + sizeof digits - 2, magnitude / 10).ptr;
    *at++ = '.';
    *at++ = char('0' + magnitude % 10);
    assignUtf8(to, digits, at - digits);
}

// A value as its box shows it, into the string of that column. Taken from the column's value
// at once, not call by call for the column, each of which locks the connection again.
void show(sqlite3_value* v, QString& to)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: to = QString(); return;
    case SQLITE_INTEGER: return assignNumber(to, sqlite3_value_int64(v));
    case SQLITE_FLOAT: {
        // A whole number of fewer than six digits (a mark, a credit) reads the same either way,
        // and so does one with one decimal (87.5, a credit of 1.5) that is the nearest double to
        // its tenths: no shorter text gives it back. Any other needs the full conversion.
        const double d = sqlite3_value_double(v);
        if (std::fabs(d) < 100000) {
            if (d == std::trunc(d))
                return assignNumber(to, qint64(d));
            const double tenths = d * 10;
            if (tenths == std::trunc(tenths) && tenths / 10 == d)
                return assignTenths(to, qint64(tenths));
        }
        to = QString::number(d, 'g', QLocale::FloatingPointShortest);
        return;
    }
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return assignUtf8(to, text, sqlite3_value_bytes(v));
    }
    }
}

// A box's text as a value of its column's type: empty text is NULL; numbers ignore
// surrounding blanks; anything else the column cannot take refuses the row.
struct Value {
    enum { Null, Int, Real, Text } type = Null;
    qint64 i = 0;
    double r = 0;
    QByteArray text;
};

// The start of a refused text, short enough for a message box.
QString excerpt(const QString& text)
{
    constexpr int kShown = 20;
    if (text.size() <= kShown)
        return text;
    // A surrogate pair is not cut in two.
    const int cut = text.at(kShown - 1).isHighSurrogate() ? kShown - 1 : kShown;
    return text.left(cut) + QStringLiteral("…");
}

Value convert(Kind kind, const QString& text, const QString& column)
{
    Value v;
    if (text.isEmpty())
        return v;
    // The engine's text functions stop at a NUL, so its length rules would not see what follows.
    if (text.contains(QChar(0)))
        throw DataError::ofField(err::TypeConversion, column, QStringLiteral("文本中不能有空字符"));
    // Half a character would be stored as "?": refused, never stored changed.
    if (!text.isValidUtf16())
        throw DataError::ofField(err::TypeConversion, column, QStringLiteral("文本中有不完整的字符"));
    bool ok = true;
    switch (kind) {
    case Kind::Text:
        v.type = Value::Text;
        v.text = text.toUtf8();
        return v;
    case Kind::Integer: {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return v;
        v.i = t.toLongLong(&ok);
        v.type = Value::Int;
        break;
    }
    case Kind::Number: {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return v;
        v.r = t.toDouble(&ok);
        ok = ok && std::isfinite(v.r);
        v.type = Value::Real;
        break;
    }
    }
    if (!ok)
        throw DataError::ofField(err::TypeConversion, column, excerpt(text));
    return v;
}

void bind(sqlite3_stmt* s, int at, const Value& v)
{
    switch (v.type) {
    case Value::Null: sqlite3_bind_null(s, at); break;
    case Value::Int: sqlite3_bind_int64(s, at, v.i); break;
    case Value::Real: sqlite3_bind_double(s, at, v.r); break;
    case Value::Text: sqlite3_bind_text(s, at, v.text.constData(), int(v.text.size()), SQLITE_TRANSIENT); break;
    }
}

bool isStatement(const QString& source)
{
    const QString t = source.trimmed();
    return t.startsWith(QLatin1String("select"), Qt::CaseInsensitive) && t.size() > 6 && t.at(6).isSpace();
}

// Whether two names are one column's to the engine, which folds the case of ASCII letters alone.
bool sameName(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x != y && !(x < 128 && y < 128 && std::tolower(x) == std::tolower(y)))
            return false;
    }
    return true;
}

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Where a SELECT's own FROM begins: its first FROM outside brackets, quotes and comments;
// -1 when it has none.
int fromClause(const QString& sql)
{
    const QStringView text(sql);
    // The characters from i on, at most n of them: looked at without a copy of the statement.
    auto at = [&text](int i, int n) { return text.sliced(i, std::min<qsizetype>(n, text.size() - i)); };
    int depth = 0;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // Skipped to the last character of a literal, a quoted name or a comment.
        qsizetype end = i;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('['))
            end = sql.indexOf(c == QLatin1Char('[') ? QLatin1Char(']') : c, i + 1);
        else if (at(i, 2) == QLatin1String("--"))
            end = sql.indexOf(QLatin1Char('\n'), i);
        else if (at(i, 2) == QLatin1String("/*")) {
            end = sql.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? -1 : end + 1;
        }
        if (end < 0)
            return -1;
        if (end != i)
            i = int(end);
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (depth == 0 && at(i, 4).compare(QLatin1String("from"), Qt::CaseInsensitive) == 0
                 && (i == 0 || !isWordChar(sql.at(i - 1))) && (i + 4 == sql.size() || !isWordChar(sql.at(i + 4))))
            return i;
    }
    return -1;
}

// The engine's plan for a statement. Its row order follows from the plan; an index that also
// covers the columns asked for is walked in the same order, so "COVERING" is left out.
QStringList planOf(sqlite3* db, const QString& sql)
{
    Stmt s = prepare(db, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    QStringList steps;
    while (sqlite3_step(s.get()) == SQLITE_ROW)
        steps << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 3))).remove(QLatin1String("COVERING "));
    return steps;
}

// The engine's switch for scanning a whole table through an index that covers the columns
// asked for (SQLITE_CoverIdxScan in its sources).
constexpr int kCoveringIndexScans = 0x20;

} // namespace

constexpr std::int64_t kReadAhead = 256;

struct Recordset::Impl {
    struct Column {
        QString name;   // as the windows bind it
        QString origin; // its name in its table
        int table = 0;
        Kind kind = Kind::Text;
    };
    struct Table {
        QString name;
        QVector<int> columns;
        QStringList keyColumns; // its primary key; none for a table keyed by rowid alone
    };

    std::shared_ptr<Database> db;
    std::shared_ptr<Database> cursorDb; // holds the keyset's snapshot while it fills
    // A write's statements by their text, prepared at their first use: the editors write the
    // same columns of the same table click after click.
    std::map<QString, Stmt> writes;
    bool readOnly = false;
    Listener* listener = nullptr;
    QVector<Column> columns;
    std::vector<Table> tables;
    // The current row's columns from all its tables at once (one read transaction), by their
    // rowids, followed by each table's key columns that are not among them; readOrder names
    // the column each result column is, keyAt where each key value stands.
    Stmt read;
    QVector<int> readOrder;
    std::vector<int> keyAt;
    // The current row's key values, table after table, as read when it became current: a write
    // or a delete hits the row only while it still has them, not another row given its rowid.
    std::vector<KeyValue> keyValues;

    // The keyset: one rowid per origin table for each row, in the engine's order. Bookmarks
    // are indexes into it; deleted rows keep their place so that bookmarks stay valid.
    Keyset keys;
    std::vector<std::int64_t> deleted; // sorted indexes
    Stmt cursor;
    bool complete = false;

    // While the keyset is being read: lets a write elsewhere in the process have it read whole.
    std::shared_ptr<void> onWrite;

    State state = State::Eof;
    std::int64_t cur = -1;
    State priorState = State::Eof; // where AddNew began
    std::int64_t priorCur = -1;
    QVector<QString> values;
    RowBookmark lastModified = -1;

    std::int64_t stride() const { return std::int64_t(tables.size()); }
    // Key columns that the keyset tells rows apart by, besides their rowids.
    int keyColumnCount() const
    {
        int n = 0;
        for (const auto& t : tables)
            n += int(t.keyColumns.size());
        return n;
    }
    int keysetKeyColumns = 0; // keyColumnCount(), counted once for every row the keyset meets
    std::int64_t loaded() const { return keys.rows(); }

    void fetchOne()
    {
        const int rc = sqlite3_step(cursor.get());
        if (rc == SQLITE_ROW) {
            sqlite3_stmt* s = cursor.get();
            const int rowids = int(stride());
            std::int64_t* row = keys.append(identityOf(s, rowids, keysetKeyColumns));
            for (int t = 0; t < rowids; ++t)
                row[t] = sqlite3_column_int64(s, t);
            return;
        }
        if (rc != SQLITE_DONE) {
            DataError e = engineError(cursorDb->handle());
            finishKeyset();
            throw e;
        }
        finishKeyset();
    }
    void finishKeyset()
    {
        complete = true;
        cursor.reset();
        cursorDb.reset();
    }
    void readAllBeforeWrites()
    {
        if (!complete)
            onWrite = db->onWrite([this] { readRest(); });
    }
    void readAhead(std::int64_t from)
    {
        const std::int64_t target = from + kReadAhead;
        while (!complete && loaded() <= target)
            fetchOne();
    }
    // Whether row i exists in the keyset, reading it as far as needed. It reads ahead a
    // little, so that a small source's keyset is whole at once and its snapshot let go.
    bool reach(std::int64_t i)
    {
        throwLateError();
        if (!complete && loaded() <= i)
            readAhead(i);
        return i >= 0 && i < loaded();
    }
    // Opening reads only the first row's key; the read-ahead of the first rows follows as soon
    // as the event loop runs again (before the user can act on the window), so that a small
    // source still lets go of its snapshot right after opening. Its failure is met by the next
    // action of this recordset that needs the keyset, as a read-ahead's failure on a move
    // would be; a write elsewhere, which only needs the snapshot let go, is not failed by it.
    std::optional<DataError> lateError;
    std::unique_ptr<QObject> readingLater; // its queued call goes with it
    void readAheadLater()
    {
        if (complete)
            return;
        readingLater = std::make_unique<QObject>();
        QMetaObject::invokeMethod(readingLater.get(), [this] {
            try {
                readAhead(0);
            } catch (const DataError& e) {
                lateError = e;
            }
        }, Qt::QueuedConnection);
    }
    void throwLateError()
    {
        if (lateError) [[unlikely]] {
            const DataError e = *lateError;
            lateError.reset();
            throw e;
        }
    }
    // The keyset statement: each origin table's rowid and key columns and nothing else, so that
    // the engine can answer the joined tables from their key indexes; it must list the rows in
    // the order of the record source itself, so it is taken only when its plan walks the same
    // way. Otherwise the record source runs whole with the keys put before its own columns.
    void openKeyset(const QString& select)
    {
        QStringList rowids;
        for (const auto& t : tables)
            rowids << quoted(t.name) + QStringLiteral(".rowid");
        for (const auto& t : tables)
            for (const QString& k : t.keyColumns)
                rowids << quoted(t.name) + QLatin1Char('.') + quoted(k);
        QString whole = select;
        whole.insert(6, QLatin1Char(' ') + rowids.join(QLatin1Char(',')) + QLatin1Char(','));
        sqlite3* h = cursorDb->handle();
        const int from = fromClause(select);
        if (from >= 0) {
            const QString keysOnly = QStringLiteral("SELECT ") + rowids.join(QLatin1Char(',')) + QLatin1Char(' ') + select.mid(from);
            const QStringList order = planOf(h, whole);
            // Without the covering scan, the outer table is walked by rowid as the whole statement walks it.
            for (const int off : {kCoveringIndexScans, 0}) {
                sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, h, off);
                try {
                    if (planOf(h, keysOnly) == order) {
                        cursor = prepare(h, keysOnly);
                        return;
                    }
                } catch (const DataError&) {
                }
            }
        }
        cursor = prepare(h, whole);
    }
    void readRest()
    {
        while (!complete)
            fetchOne();
    }
    void readAll()
    {
        throwLateError();
        readRest();
    }
    bool isDeleted(std::int64_t i) const { return std::binary_search(deleted.begin(), deleted.end(), i); }
    void markDeleted(std::int64_t i)
    {
        auto at = std::lower_bound(deleted.begin(), deleted.end(), i);
        if (at == deleted.end() || *at != i)
            deleted.insert(at, i);
    }
    std::int64_t nextLive(std::int64_t i)
    {
        while (reach(i) && isDeleted(i))
            ++i;
        return reach(i) ? i : -1;
    }
    std::int64_t prevLive(std::int64_t i) const
    {
        while (i >= 0 && isDeleted(i))
            --i;
        return i;
    }
    std::int64_t lastLive()
    {
        readAll();
        return prevLive(loaded() - 1);
    }
    bool empty() { return nextLive(0) < 0; }

    void clearValues() { values.fill(QString(), columns.size()); }

    struct RowRead {
        QVector<QString> values;
        std::vector<KeyValue> keyValues;
        std::uint32_t identity = 0;
    };
    // Where a row is read before it becomes current; it takes the buffers of the row before.
    RowRead next;
    // The statement that reads a row by its rowids. A key column that the record source shows
    // is read once, for both.
    void prepareRead()
    {
        QStringList cols, names, keys;
        for (const auto& t : tables) {
            for (int c : t.columns) {
                cols << quoted(t.name) + QLatin1Char('.') + quoted(columns[c].origin);
                readOrder << c;
            }
            names << quoted(t.name);
            keys << quoted(t.name) + QStringLiteral(".rowid=?");
        }
        for (size_t t = 0; t < tables.size(); ++t) {
            for (const QString& k : tables[t].keyColumns) {
                int at = 0;
                while (at < readOrder.size() && !(columns[readOrder[at]].table == int(t) && sameName(columns[readOrder[at]].origin, k)))
                    ++at;
                if (at == readOrder.size()) {
                    at = int(cols.size());
                    cols << quoted(tables[t].name) + QLatin1Char('.') + quoted(k);
                }
                keyAt.push_back(at);
            }
        }
        read = prepare(db->handle(), QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(cols.join(QLatin1Char(',')), names.join(QLatin1Char(',')), keys.join(QStringLiteral(" AND "))));
    }
    // Reads the row of these rowids from the engine; false when one of its rows is gone.
    bool readRow(const std::int64_t* rowids, RowRead& out)
    {
        sqlite3_stmt* s = read.get();
        for (int t = 0; t < stride(); ++t)
            sqlite3_bind_int64(s, t + 1, rowids[t]);
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            // The key values are taken before a column is shown, which may change how the
            // engine holds a value, so that they hash as the keyset's own did.
            Identity id;
            out.keyValues.resize(keyAt.size());
            for (size_t k = 0; k < keyAt.size(); ++k) {
                sqlite3_value* v = sqlite3_column_value(s, keyAt[k]);
                id.add(v);
                out.keyValues[k].take(v);
            }
            out.identity = id.value();
            // Every column is in readOrder: each place is written.
            out.values.resize(columns.size());
            for (int c = 0; c < readOrder.size(); ++c)
                show(sqlite3_column_value(s, c), out.values[readOrder[c]]);
        }
        sqlite3_reset(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw engineError(db->handle());
        return rc == SQLITE_ROW;
    }
    void adopt(RowRead& r)
    {
        values.swap(r.values);
        keyValues.swap(r.keyValues);
    }
    // Reads the current row; false when it is gone or another row has taken its rowid.
    bool readCurrent()
    {
        if (!readRow(keys.row(cur), next) || (keys.hasIdentities() && next.identity != keys.identity(cur)))
            return false;
        adopt(next);
        return true;
    }
    // What names the current row of table t in a write: its rowid and the key values read
    // when it became current.
    QString rowMatch(size_t t) const
    {
        QString where = QStringLiteral("rowid=?");
        for (const QString& k : tables[t].keyColumns)
            where += QStringLiteral(" AND ") + quoted(k) + QStringLiteral(" IS ?");
        return where;
    }
    void bindRowMatch(sqlite3_stmt* s, int at, size_t t) const
    {
        sqlite3_bind_int64(s, at++, keys.key(cur, std::int64_t(t)));
        size_t k = 0;
        for (size_t before = 0; before < t; ++before)
            k += size_t(tables[before].keyColumns.size());
        for (qsizetype n = 0; n < tables[t].keyColumns.size(); ++n)
            keyValues[k++].bindTo(s, at++);
    }

    void notify()
    {
        if (listener)
            listener->afterMove();
    }
    // Makes row i current and tells the listener; a row deleted elsewhere becomes a deleted
    // current row and fails the move after the listener has heard of it.
    void land(std::int64_t i)
    {
        state = State::Row;
        cur = i;
        if (!readCurrent()) {
            markDeleted(i);
            state = State::Deleted;
            clearValues();
            notify();
            throw error(err::RowDeleted);
        }
        notify();
    }
    void toEnd(State end)
    {
        state = end;
        cur = -1;
        clearValues();
        notify();
    }
    // Validate (and the write it may make) before an action; a new row left unwritten is dropped.
    void before(int action)
    {
        if (listener)
            listener->beforeAction(action);
        if (state == State::New) {
            state = priorState;
            cur = priorCur;
            clearValues();
        }
    }
    void requireWritableSource(bool oneTable) const
    {
        if (readOnly)
            throw error(err::ReadOnly);
        if (oneTable && tables.size() != 1)
            throw error(err::NotSupported);
    }
    void transaction(const std::function<void()>& work) { db->write(work); }
    // A write's statement, ready to bind; reset and unbound again when the holder goes, so that
    // it holds no transaction open and keeps no value.
    struct Reused {
        sqlite3_stmt* s;
        explicit Reused(sqlite3_stmt* statement) : s(statement) {}
        Reused(const Reused&) = delete;
        Reused& operator=(const Reused&) = delete;
        ~Reused()
        {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
        sqlite3_stmt* get() const { return s; }
    };
    Reused statement(const QString& sql)
    {
        Stmt& s = writes[sql];
        if (!s)
            s = prepare(db->handle(), sql, SQLITE_PREPARE_PERSISTENT);
        return Reused(s.get());
    }
    void step(sqlite3_stmt* s)
    {
        if (sqlite3_step(s) != SQLITE_DONE)
            throw engineError(db->handle());
    }
};

Recordset::Recordset(std::shared_ptr<Database> db, const QString& recordSource, bool readOnly)
    : d(std::make_unique<Impl>())
{
    d->db = std::move(db);
    d->readOnly = readOnly;
    sqlite3* h = d->db->handle();
    const bool statement = isStatement(recordSource);
    const QString select = statement ? recordSource : QStringLiteral("SELECT * FROM ") + quoted(recordSource);

    // The engine's metadata names each column's table and its name there.
    Stmt meta;
    try {
        meta = prepare(h, select);
    } catch (const DataError& e) {
        throw DataError(err::SourceNotFound, describeError(err::SourceNotFound) + QStringLiteral("（") + e.description() + QStringLiteral("）"));
    }
    const int n = sqlite3_column_count(meta.get());
    if (n == 0)
        throw error(err::SourceNotFound);
    for (int i = 0; i < n; ++i) {
        const char* table = sqlite3_column_table_name(meta.get(), i);
        const char* origin = sqlite3_column_origin_name(meta.get(), i);
        if (!table || !origin)
            throw DataError(err::NotSupported, describeError(err::NotSupported) + QStringLiteral("（") + QString::fromUtf8(sqlite3_column_name(meta.get(), i)) + QStringLiteral("）"));
        Impl::Column c;
        c.origin = QString::fromUtf8(origin);
        const QString tableName = QString::fromUtf8(table);
        c.table = -1;
        for (size_t t = 0; t < d->tables.size(); ++t)
            if (d->tables[t].name.compare(tableName, Qt::CaseInsensitive) == 0)
                c.table = int(t);
        if (c.table < 0) {
            c.table = int(d->tables.size());
            d->tables.push_back(Impl::Table{tableName, {}, {}});
        }
        d->tables[c.table].columns.push_back(i);
        const char* declared = nullptr;
        sqlite3_table_column_metadata(h, sqlite3_column_database_name(meta.get(), i), table, origin, &declared, nullptr, nullptr, nullptr, nullptr);
        c.kind = kindOf(declared);
        d->columns.push_back(c);
    }
    meta.reset();
    // A name that two tables share is qualified with its table.
    for (auto& c : d->columns) {
        const auto same = std::count_if(d->columns.begin(), d->columns.end(), [&](const Impl::Column& o) {
            return o.origin.compare(c.origin, Qt::CaseInsensitive) == 0;
        });
        c.name = same > 1 ? d->tables[c.table].name + QLatin1Char('.') + c.origin : c.origin;
    }
    // The key columns of our own tables come from the engine's metadata of each of their
    // columns, known beforehand; any other table's from its description. Their order only has
    // to stay the same for the life of the recordset.
    Stmt pk;
    for (auto& t : d->tables) {
        const QByteArray name = t.name.toUtf8();
        const QStringList known = Database::columnsOf(t.name);
        for (const QString& c : known) {
            int isKey = 0;
            if (sqlite3_table_column_metadata(h, nullptr, name.constData(), c.toUtf8().constData(), nullptr, nullptr, nullptr, &isKey, nullptr) == SQLITE_OK && isKey)
                t.keyColumns << c;
        }
        if (!known.isEmpty())
            continue;
        if (!pk)
            pk = prepare(h, QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk"));
        sqlite3_bind_text(pk.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(pk.get()) == SQLITE_ROW)
            t.keyColumns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(pk.get(), 0)));
        sqlite3_reset(pk.get());
    }
    pk.reset();
    d->prepareRead();

    // Rows are also known by their tables' key values, so that a row deleted elsewhere stays
    // deleted when new rows take its rowids: a joined row never reads as one put together from
    // others. A table keyed by rowid alone has nothing more to tell its rows by.
    d->keysetKeyColumns = d->keyColumnCount();
    d->keys.setLayout(d->stride(), d->keysetKeyColumns > 0);
    d->cursorDb = d->db->reader();
    d->openKeyset(select.trimmed());
    // A table's editor writes while it is open: its keyset (a few bytes a row, cheap even for a
    // large table) is read whole now, so that it holds no snapshot. A statement's keyset fills
    // as its rows are reached, so that its first row is current at once whatever its size;
    // until it is whole its open snapshot keeps the WAL from being checkpointed and reset, so
    // writes meanwhile append to a growing -wal file.
    if (!statement)
        d->readAll();
    d->readAllBeforeWrites();

    d->clearValues();
    if (!d->complete)
        d->fetchOne();
    d->readAheadLater();
    const std::int64_t first = d->nextLive(0);
    if (first >= 0) {
        try {
            d->land(first);
        } catch (const DataError&) {
            // A first row deleted meanwhile is a deleted current row.
        }
    }
}

Recordset::~Recordset() = default;

void Recordset::setListener(Listener* listener) { d->listener = listener; }

void Recordset::MoveFirst()
{
    if (d->state != State::New && d->empty())
        throw error(err::NoCurrentRecord);
    d->before(action::MoveFirst);
    const std::int64_t i = d->nextLive(0);
    if (i < 0)
        throw error(err::NoCurrentRecord);
    d->land(i);
}

void Recordset::MoveLast()
{
    if (d->state != State::New && d->empty())
        throw error(err::NoCurrentRecord);
    d->before(action::MoveLast);
    const std::int64_t i = d->lastLive();
    if (i < 0)
        throw error(err::NoCurrentRecord);
    d->land(i);
}

void Recordset::MoveNext()
{
    if (d->state == State::Eof)
        throw error(err::NoCurrentRecord);
    d->before(action::MoveNext);
    if (d->state == State::Eof)
        return d->toEnd(State::Eof);
    const std::int64_t i = d->nextLive(d->state == State::Bof ? 0 : d->cur + 1);
    if (i < 0)
        return d->toEnd(State::Eof);
    d->land(i);
}

void Recordset::MovePrevious()
{
    if (d->state == State::Bof)
        throw error(err::NoCurrentRecord);
    d->before(action::MovePrevious);
    if (d->state == State::Bof)
        return d->toEnd(State::Bof);
    const std::int64_t i = d->state == State::Eof ? d->lastLive() : d->prevLive(d->cur - 1);
    if (i < 0)
        return d->toEnd(State::Bof);
    d->land(i);
}

void Recordset::AddNew()
{
    d->requireWritableSource(true);
    d->before(action::AddNew);
    d->priorState = d->state;
    d->priorCur = d->cur;
    d->state = State::New;
    d->clearValues();
    d->notify();
}

void Recordset::Delete()
{
    d->requireWritableSource(true);
    if (d->state == State::Deleted)
        throw error(err::RowDeleted);
    if (d->state != State::Row)
        throw error(err::NoCurrentRecord);
    if (d->listener)
        d->listener->beforeAction(action::Delete);
    bool gone = false;
    d->transaction([&] {
        Stmt del = prepare(d->db->handle(), QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoted(d->tables[0].name), d->rowMatch(0)));
        d->bindRowMatch(del.get(), 1, 0);
        d->step(del.get());
        gone = sqlite3_changes(d->db->handle()) == 0;
    });
    d->markDeleted(d->cur);
    d->state = State::Deleted;
    d->clearValues();
    if (gone)
        throw error(err::RowDeleted);
}

bool Recordset::EOF_() const { return d->state == State::Eof || (d->state == State::Bof && d->empty()); }
bool Recordset::BOF_() const { return d->state == State::Bof || (d->state == State::Eof && d->empty()); }

int Recordset::AbsolutePosition() const
{
    if (d->state != State::Row)
        return -1;
    const auto before = std::lower_bound(d->deleted.begin(), d->deleted.end(), d->cur) - d->deleted.begin();
    return int(d->cur - before);
}

RowBookmark Recordset::Bookmark() const
{
    if (d->state == State::Deleted)
        throw error(err::RowDeleted);
    if (d->state != State::Row)
        throw error(err::NoCurrentRecord);
    return d->cur;
}

void Recordset::setBookmark(RowBookmark bookmark)
{
    if (!d->reach(bookmark))
        throw error(err::InvalidBookmark);
    d->before(action::Bookmark);
    if (d->isDeleted(bookmark))
        throw error(err::RowDeleted);
    d->land(bookmark);
}

RowBookmark Recordset::LastModified() const
{
    if (d->lastModified < 0)
        throw error(err::NoCurrentRecord);
    return d->lastModified;
}

bool Recordset::isReadOnly() const { return d->readOnly; }
bool Recordset::hasCurrentRow() const { return d->state == State::Row || d->state == State::New; }
bool Recordset::isWritable() const { return !d->readOnly && hasCurrentRow(); }
bool Recordset::isNewRow() const { return d->state == State::New; }

int Recordset::recordCount() const
{
    d->readAll();
    return int(d->loaded() - std::int64_t(d->deleted.size()));
}

int Recordset::fieldCount() const { return d->columns.size(); }
QString Recordset::fieldName(int index) const { return d->columns.value(index).name; }
QString Recordset::fieldTable(int index) const
{
    return index >= 0 && index < d->columns.size() ? d->tables[d->columns[index].table].name : QString();
}

int Recordset::fieldIndex(const QString& name) const
{
    for (int i = 0; i < d->columns.size(); ++i)
        if (d->columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    // A bare name may also be written with its table.
    for (int i = 0; i < d->columns.size(); ++i)
        if ((fieldTable(i) + QLatin1Char('.') + d->columns[i].origin).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString Recordset::text(int index) const
{
    if (d->state == State::Deleted)
        throw error(err::RowDeleted);
    return d->values.value(index);
}

void Recordset::writeRow(const QMap<int, QString>& changedTexts)
{
    if (d->readOnly)
        throw error(err::ReadOnly);
    if (d->state == State::Deleted)
        throw error(err::RowDeleted);
    if (d->state != State::Row && d->state != State::New)
        throw error(err::NoCurrentRecord);
    // Every text is converted before anything is written.
    std::vector<std::vector<std::pair<int, Value>>> perTable(d->tables.size());
    for (auto it = changedTexts.begin(); it != changedTexts.end(); ++it) {
        if (it.key() < 0 || it.key() >= d->columns.size())
            continue;
        const auto& c = d->columns[it.key()];
        perTable[c.table].push_back({it.key(), convert(c.kind, it.value(), c.name)});
    }
    sqlite3* h = d->db->handle();
    // A refused value is named by its column in this record source, found in the table being written.
    auto named = [this](const DataError& e, size_t table) {
        QString column = e.field();
        const int dot = column.indexOf(QLatin1Char('.'));
        if (dot >= 0 && column.left(dot).compare(d->tables[table].name, Qt::CaseInsensitive) != 0)
            return e;
        column = column.mid(dot + 1);
        for (const auto& c : d->columns)
            if (!column.isEmpty() && c.table == int(table) && c.origin.compare(column, Qt::CaseInsensitive) == 0)
                return e.renamed(c.name);
        return e;
    };

    // The row as written is read back in the same transaction: its key values (perhaps just
    // changed) name it from now on.
    Impl::RowRead written;
    if (d->state == State::New) {
        const Impl::Table& t = d->tables[0];
        std::int64_t rowid = 0;
        d->readAll();
        try {
        d->transaction([&] {
            QStringList cols, marks;
            for (const auto& [c, v] : perTable[0]) {
                cols << quoted(d->columns[c].origin);
                marks << QStringLiteral("?");
            }
            const QString sql = cols.isEmpty()
                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(t.name))
                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(quoted(t.name), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
            const Impl::Reused ins = d->statement(sql);
            for (size_t i = 0; i < perTable[0].size(); ++i)
                bind(ins.get(), int(i) + 1, perTable[0][i].second);
            d->step(ins.get());
            rowid = sqlite3_last_insert_rowid(h);
            if (!d->readRow(&rowid, written))
                throw engineError(h);
        });
        } catch (const DataError& e) {
            throw named(e, 0);
        }
        *d->keys.append(written.identity) = rowid;
        d->cur = d->loaded() - 1;
        d->state = State::Row;
        d->lastModified = d->cur;
        d->adopt(written);
        return;
    }

    // The keyset's snapshot, while it is still read, would keep this write in the log.
    d->readAll();
    bool gone = false;
    size_t writing = 0;
    try {
    d->transaction([&] {
        for (size_t t = 0; t < d->tables.size(); ++t) {
            writing = t;
            if (perTable[t].empty()) {
                // A row not written to must still be there, as it was, for the others to be written.
                const Impl::Reused there = d->statement(QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(quoted(d->tables[t].name), d->rowMatch(t)));
                d->bindRowMatch(there.get(), 1, t);
                const int rc = sqlite3_step(there.get());
                if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                    throw engineError(h);
                if (rc == SQLITE_DONE) {
                    gone = true;
                    throw error(err::RowDeleted);
                }
                continue;
            }
            QStringList sets;
            for (const auto& [c, v] : perTable[t])
                sets << quoted(d->columns[c].origin) + QStringLiteral("=?");
            const Impl::Reused up = d->statement(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(quoted(d->tables[t].name), sets.join(QLatin1Char(',')), d->rowMatch(t)));
            int at = 1;
            for (const auto& [c, v] : perTable[t])
                bind(up.get(), at++, v);
            d->bindRowMatch(up.get(), at, t);
            d->step(up.get());
            if (sqlite3_changes(h) == 0) {
                gone = true;
                throw error(err::RowDeleted);
            }
        }
        if (!d->readRow(d->keys.row(d->cur), written)) {
            gone = true;
            throw error(err::RowDeleted);
        }
    });
    } catch (const DataError& e) {
        if (!gone)
            throw named(e, writing);
    }
    if (!gone) {
        d->keys.setIdentity(d->cur, written.identity);
        d->adopt(written);
        d->lastModified = d->cur;
        return;
    }
    d->markDeleted(d->cur);
    d->state = State::Deleted;
    d->clearValues();
    throw error(err::RowDeleted);
}

std::int64_t Recordset::keysetRowsRead() const { return d->loaded(); }
std::size_t Recordset::keysetBytes() const
{
    return d->keys.bytes() + d->deleted.capacity() * sizeof(std::int64_t);
}

} // namespace data
