/*
 * Builds throwaway databases for tests. DataFolder makes a unique temporary folder, has
 * data::Database::create lay out test2.mdb in it, then runs the given insert statements through
 * plain SQLite with exec. sampleRowsSql and gradeViewSql supply the fixed rows and join query that
 * tests share, and dataErrorOf reduces a failing call to its DataError number so that a test can
 * compare it.
 */
#include "DataFixture.h"

#include "Harness.h"

#include <QDir>
#include <QFileInfo>
#include <data/Database.h>
#include <gtest/gtest.h>

namespace testing_support {

namespace {

// On a memory file system where there is one, so that the engine's syncs cost the tests nothing.
QString folderTemplate()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    // Falls back to the system temporary folder when /dev/shm is absent or not writable.
    const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    // QTemporaryDir replaces the trailing XXXXXX with a unique suffix, so parallel tests get
    // separate folders.
    return base + QStringLiteral("/quenlo-test-XXXXXX");
}

} // namespace

DataFolder::DataFolder(const QString& rowsSql)
    : m_dir(folderTemplate())
{
    // The schema has to exist before the inserts run, because they name the tables Test1, Test2
    // and Test3.
    data::Database::create(database());
    // An empty argument leaves every table empty.
    if (!rowsSql.isEmpty())
        exec(database(), rowsSql);
}

QString DataFolder::database() const { return m_dir.filePath(QStringLiteral("test2.mdb")); }

QString sampleRowsSql()
{
    return QStringLiteral(
        "INSERT INTO Test1 VALUES ('1001','张三','男',20),('1002','李四','女',19),('1003','王五','男',21);"
        "INSERT INTO Test3 VALUES ('C1','高等数学',4),('C2','大学英语',3);"
        "INSERT INTO Test2 VALUES ('1001','C1',90),('1002','C1',85.5),('1009','C1',70),('1001','C9',60);");
}

QString gradeViewSql()
{
    return QStringLiteral("select Test1.SNo,Test1.name,Test1.sex,Test1.age,Test2.SNo,Test2.CNo,Test2.mark,Test3.CNo,Test3.class,Test3.xuefen "
                          "from Test1,Test2,Test3 where Test1.SNO=Test2.SNo and Test2.CNo=Test3.CNo ");
}

int dataErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const data::DataError& e) {
        return e.number();
    }
    // Reached only when the call returns normally; any exception other than DataError passes
    // through to the test.
    return 0;
}

} // namespace testing_support
