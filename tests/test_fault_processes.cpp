// Writers killed at random moments, and two writers on one file: the short runs.
// The long runs are in test_fault_processes_long.cpp; QUENLO_FAULT_KILLS and
// QUENLO_FAULT_WRITES set other counts.
#include <QAbstractButton>
#include <QFileInfo>
#include <fault/Writers.h>
#include <windows/Form2.h>
#include <windows/Form3.h>

namespace {
int countOr(const char* variable, int fallback)
{
    return qEnvironmentVariableIsSet(variable) ? qEnvironmentVariableIntValue(variable) : fallback;
}
} // namespace

TEST(FaultChild, Writer)
{
    if (qEnvironmentVariableIsEmpty(fault::kChildDb))
        GTEST_SKIP() << "runs only as the child of a fault test";
    fault::runWriter();
}

TEST(Crash, KilledWritersLoseNoAcknowledgedWrite) { fault::crashRun(countOr("QUENLO_FAULT_KILLS", 6)); }

TEST(Crash, KilledConsoleWritersLeaveEachTwoTableWriteWholeOrAbsent)
{
    fault::viewCrashRun(countOr("QUENLO_FAULT_KILLS", 6));
}

TEST(TwoProcesses, NeitherSeesALockErrorNorLosesAWrite) { fault::twoWriters(countOr("QUENLO_FAULT_WRITES", 200)); }

namespace {

QString rows(const QString& db)
{
    using testing_support::sql;
    return (sql(db, QStringLiteral("SELECT * FROM Test1 ORDER BY rowid")) + sql(db, QStringLiteral("SELECT * FROM Test2 ORDER BY rowid"))
            + sql(db, QStringLiteral("SELECT * FROM Test3 ORDER BY rowid")))
        .join(QLatin1Char('\n'));
}

// That many rows of the joined grade view: students with a mark in one course.
QString viewRows(int count)
{
    QString sql = QStringLiteral("INSERT INTO Test3 VALUES ('C1','高等数学',4);");
    for (int i = 0; i < count; ++i)
        sql += QStringLiteral("INSERT INTO Test1 (SNo, name) VALUES ('%1','n'); INSERT INTO Test2 VALUES ('%1','C1',%2);").arg(10000 + i).arg(i % 100);
    return sql;
}

} // namespace

// The file moved over, copied over or removed while a window holds it: each later write is
// refused with a message and writes nothing, and the file now at the path stays whole after
// the window's process is killed.
TEST(ReplacedFile, WritesAreRefusedAndTheFileNowThereStaysWhole)
{
    const struct {
        const char* what;
        const char* program;
    } cases[] = {{"a backup moved over it", "mv"}, {"a backup copied over it", "cp"}, {"removed", "rm"}};
    const std::string refused = "box " + data::describeError(data::err::FileReplaced).toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::DataFolder folder(testing_support::sampleRowsSql() + QStringLiteral("INSERT INTO Test2 VALUES ('w','counter',0);"));
        const QString db = folder.database();
        const QString backup = folder.path() + QStringLiteral("/backup.mdb");
        fault::SteppedWriter child(db, QStringLiteral("w"));
        ASSERT_TRUE(child.started());
        ASSERT_EQ(child.write(), "set 1");
        // A backup taken by another program while the window holds the file; then one more write.
        ASSERT_FALSE(fault::Outsiders::shell(db, QStringLiteral(".backup '%1'").arg(backup)).isNull());
        ASSERT_EQ(child.write(), "set 2");
        const QString backupRows = rows(backup);
        const bool removed = QLatin1String(c.program) == QLatin1String("rm");
        const QStringList args = removed ? QStringList{db} : QStringList{backup, db};
        ASSERT_EQ(QProcess::execute(QString::fromLatin1(c.program), args), 0);
        EXPECT_EQ(child.write(), refused);
        // Another program opens and closes the file now there; the window's writes stay refused.
        if (!removed) {
            EXPECT_FALSE(fault::Outsiders::shell(db, QStringLiteral("SELECT count(*) FROM Test2")).isNull());
        }
        EXPECT_EQ(child.write(), refused);
        child.kill();
        if (removed) {
            EXPECT_FALSE(QFileInfo::exists(db)) << "a write made the removed file again";
            continue;
        }
        EXPECT_EQ(fault::Outsiders::shell(db, QStringLiteral("PRAGMA integrity_check")), QByteArray("ok\n"));
        EXPECT_EQ(rows(db).toStdString(), backupRows.toStdString());
        EXPECT_EQ(testing_support::sql(db, QStringLiteral("SELECT mark FROM Test2 WHERE SNo='w'")), QStringList{QStringLiteral("1.0")});
    }
}

// Another window of the same process still reading its keyset (the query window on a view of
// more than 256 rows, hidden) holds a snapshot; a write elsewhere must still empty the log,
// or a copy over the file would go unseen and the log be replayed onto it after a kill.
TEST(ReplacedFile, ACopyOverTheFileIsSeenWhileAnotherWindowStillReadsItsKeyset)
{
    testing_support::DataFolder folder(viewRows(400) + QStringLiteral("INSERT INTO Test2 VALUES ('w','counter',0);"));
    const QString db = folder.database();
    const QString backup = folder.path() + QStringLiteral("/backup.mdb");
    const std::string refused = "box " + data::describeError(data::err::FileReplaced).toStdString();
    fault::SteppedWriter child(db, QStringLiteral("w"), fault::Mode::SteppedWithHolder);
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.write(), "set 1");
    ASSERT_FALSE(fault::Outsiders::shell(db, QStringLiteral(".backup '%1'").arg(backup)).isNull());
    ASSERT_EQ(child.write(), "set 2");
    const QString backupRows = rows(backup);
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {backup, db}), 0);
    EXPECT_EQ(child.write(), refused);
    EXPECT_EQ(child.write(), refused);
    child.kill();
    EXPECT_EQ(fault::Outsiders::shell(db, QStringLiteral("PRAGMA integrity_check")), QByteArray("ok\n"));
    EXPECT_TRUE(rows(db) == backupRows) << "the file now there is not the backup as it was copied";
    EXPECT_EQ(testing_support::sql(db, QStringLiteral("SELECT mark FROM Test2 WHERE SNo='w'")), QStringList{QStringLiteral("1.0")});
}

// The log is emptied after each write where no reader holds it. The query window's view of
// many rows holds a snapshot while its keyset is still read: a write first has it read whole,
// so the log is emptied all the same. Another program's reader can hold the log: the
// console's write then still succeeds with no message, and the log is emptied by the first
// write after the reader is gone.
TEST(ReplacedFile, AReaderHoldingTheLogNeverFailsAWrite)
{
    testing_support::DataFolder folder(viewRows(2000));
    const QString db = folder.database();
    const QString log = db + QStringLiteral("-wal");
    testing_support::MessageBoxes boxes;
    windows::Form2 console(db);
    auto rename = [&](const QString& name) {
        console.findChild<QLineEdit*>(QStringLiteral("T2"))->setText(name);
        console.findChild<QAbstractButton*>(QStringLiteral("C4"))->click();
    };
    {
        windows::Form3 query(db);
        rename(QStringLiteral("甲"));
        EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.prompts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(QFileInfo(log).size(), 0) << "the query window's snapshot kept the write in the log";
    }
    QProcess reader;
    reader.start(QStringLiteral("sqlite3"), {db});
    ASSERT_TRUE(reader.waitForStarted(10000));
    reader.write("BEGIN;\nSELECT count(*) FROM Test1;\n");
    while (!reader.canReadLine() && reader.waitForReadyRead(10000)) {
    }
    ASSERT_EQ(reader.readLine().trimmed(), QByteArray("2000"));
    rename(QStringLiteral("乙"));
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.prompts().join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(QFileInfo(log).size(), 0) << "the other program's snapshot keeps the write in the log";
    reader.write("COMMIT;\n.quit\n");
    reader.closeWriteChannel();
    ASSERT_TRUE(reader.waitForFinished(10000));
    rename(QStringLiteral("丙"));
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.prompts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QFileInfo(log).size(), 0);
    EXPECT_EQ(testing_support::sql(db, QStringLiteral("SELECT count(*) FROM Test1 WHERE name IN ('甲','乙','丙')")), QStringList{QStringLiteral("3")});
}
