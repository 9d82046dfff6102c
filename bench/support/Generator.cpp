/*
 * Builds benchmark databases. generate creates an empty database file through data::Database, then
 * fills the course, student and mark tables in one transaction. It uses prepared statements held
 * by Stmt, which throws on any failed prepare or step. Courses and students go in before marks,
 * whose rows name both. cachedDatabase keeps one generated file per size under a folder, building
 * it under a temporary name first, and dataFolder chooses that folder.
 */
#include "Generator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <data/DataError.h>
#include <data/Database.h>
#include <sqlite3.h>

namespace bench {

namespace {

struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
            throw data::engineError(db);
    }
    ~Stmt() { sqlite3_finalize(s); }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries such as courseNo(c) may end
    // right after the call.
    void text(int at, const QByteArray& v) { sqlite3_bind_text(s, at, v.constData(), int(v.size()), SQLITE_TRANSIENT); }
    void run(sqlite3* db)
    {
        if (sqlite3_step(s) != SQLITE_DONE)
            throw data::engineError(db);
        // Reset lets the same statement run again; bindings stay until rebound, and each loop
        // rebinds every parameter.
        sqlite3_reset(s);
    }
};

// studentNo(5) is "100000005", nine digits for s below 900000000.
QByteArray studentNo(int s) { return QByteArray::number(100000000 + s); }
// courseNo(7) is "C10007".
QByteArray courseNo(int c) { return "C" + QByteArray::number(10000 + c); }

const char* const kSurnames[] = {"张", "李", "王", "赵", "陈", "刘", "杨", "黄", "周", "吴"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "强", "磊", "洋", "艳", "军", "杰", "婷"};

} // namespace

void generate(const QString& path, const Size& size)
{
    // This is the most marks any student gets, rounded up: 25 marks over 10 students gives 3. It
    // must not exceed the courses, because each of a student's marks takes a different course.
    const std::int64_t perStudent = size.students > 0 ? (size.marks + size.students - 1) / size.students : 0;
    if (size.marks > 0 && (size.students <= 0 || size.courses <= 0 || perStudent > size.courses))
        throw data::DataError(data::err::EngineError, QStringLiteral("too many marks for the students and courses"));
    data::Database::create(path);
    auto owner = data::Database::open(path);
    sqlite3* db = owner->handle();
    // Bulk loading: one transaction, no sync until the end.
    owner->exec("PRAGMA synchronous=OFF");
    owner->exec("BEGIN");
    {
        Stmt course(db, "INSERT INTO Test3 (CNo, class, xuefen) VALUES (?, ?, ?)");
        for (int c = 0; c < size.courses; ++c) {
            course.text(1, courseNo(c));
            course.text(2, QStringLiteral("课程%1").arg(c).toUtf8());
            // c % 8 * 0.5 binds as (c % 8) · 0.5, giving credits 1.0 to 4.5.
            sqlite3_bind_double(course.s, 3, 1 + c % 8 * 0.5);
            course.run(db);
        }
        Stmt student(db, "INSERT INTO Test1 (SNo, name, sex, age) VALUES (?, ?, ?, ?)");
        for (int s = 0; s < size.students; ++s) {
            student.text(1, studentNo(s));
            // Surname from s % 10, given names from (s / 10) % 12 and (s / 120) % 12: s = 135
            // takes surname 5 and given names 1 and 1.
            student.text(2, QByteArray(kSurnames[s % 10]) + kGiven[(s / 10) % 12] + kGiven[(s / 120) % 12]);
            student.text(3, s % 2 ? "女" : "男");
            // Ages run from 17 to 24.
            sqlite3_bind_int(student.s, 4, 17 + s % 8);
            student.run(db);
        }
        // Mark i is the (i / students)-th mark of student i % students, so rows of one student
        // lie apart as they would after years of entering marks course by course.
        Stmt mark(db, "INSERT INTO Test2 (SNo, CNo, mark) VALUES (?, ?, ?)");
        for (std::int64_t i = 0; i < size.marks; ++i) {
            const int s = int(i % size.students);
            const int k = int(i / size.students);
            mark.text(1, studentNo(s));
            // k counts up for a student, so (s + k) % courses differs for each k below courses; no
            // student repeats a course.
            mark.text(2, courseNo(int((s + k) % size.courses)));
            // (i · 37) % 61 is 0..60, so marks range from 40 to 100.
            sqlite3_bind_double(mark.s, 3, double(40 + (i * 37) % 61));
            mark.run(db);
        }
    }
    owner->exec("COMMIT");
    // TRUNCATE writes the WAL back into the database file and empties it, leaving the file
    // complete on its own.
    owner->exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

QString cachedDatabase(const QString& folder, const Size& size)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(
        QStringLiteral("test2-%1c-%2s-%3m.mdb").arg(size.courses).arg(size.students).arg(size.marks));
    if (QFileInfo::exists(path))
        return path;
    // Made under another name first, so that an interrupted run leaves no half-filled file.
    const QString partial = path + QStringLiteral(".partial");
    // An interrupted run may have left the partial file and its WAL files; they are removed before
    // generate recreates them.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(partial + QLatin1String(suffix));
    generate(partial, size);
    if (!QFile::rename(partial, path))
        throw data::DataError(data::err::EngineError, QStringLiteral("cannot rename ") + partial);
    return path;
}

QString dataFolder()
{
    const QString env = qEnvironmentVariable("QUENLO_BENCH_DATA");
    // An empty QUENLO_BENCH_DATA counts as unset.
    return env.isEmpty() ? QDir::temp().filePath(QStringLiteral("quenlo-bench")) : env;
}

} // namespace bench
