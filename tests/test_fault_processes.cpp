// Writers killed at random moments, and two writers on one file: the short runs.
// The long runs are in test_fault_processes_long.cpp; QUENLO_FAULT_KILLS and
// QUENLO_FAULT_WRITES set other counts.
#include <fault/Writers.h>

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
