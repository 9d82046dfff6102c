#pragma once
// Child processes that write marks through Data1 and acknowledge each write on stdout, and
// the parent's side: start them, kill them, and judge the file they leave.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <data/Database.h>
#include <QLineEdit>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <data/DataControl.h>
#include <data/Recordset.h>
#include <memory>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <support/DataFixture.h>
#include <support/Harness.h>

namespace fault {

// Environment of a writer child.
constexpr const char* kChildDb = "QUENLO_FAULT_DB";
constexpr const char* kChildWriter = "QUENLO_FAULT_WRITER"; // the writer's student number
constexpr const char* kChildFirst = "QUENLO_FAULT_FIRST";   // its first course number
constexpr const char* kChildCount = "QUENLO_FAULT_COUNT";   // writes before it stops; 0 for no end
constexpr const char* kChildView = "QUENLO_FAULT_VIEW";     // set: write through the joined grade view
constexpr const char* kChildStepped = "QUENLO_FAULT_STEPPED"; // set: write once per line read on stdin
constexpr const char* kChildHolder = "QUENLO_FAULT_HOLDER"; // set (stepped): the grade view open too, its keyset unfinished

// The child: Data1 over Test2 with one box per column. Writes alternate between adding the
// mark (writer, course i) and setting the writer's counter row to i. Each write that returned
// is printed as "add i" or "set i"; every message box as "box <prompt>".
// The child in view mode: Data1 over the joined grade view, on the writer's row, writes the
// student's name and the mark together, "n<i>" and i, one write touching two tables; each
// write that returned is printed as "view i".
inline void runViewWriter()
{
    const QString writer = qEnvironmentVariable(kChildWriter);
    QWidget window;
    data::DataControl data1(&window);
    data1.setDatabaseName(qEnvironmentVariable(kChildDb));
    data1.setRecordSource(testing_support::gradeViewSql());
    QLineEdit* sno = new QLineEdit(&window);
    QLineEdit* name = new QLineEdit(&window);
    QLineEdit* mark = new QLineEdit(&window);
    data1.bind(sno, QStringLiteral("Test1.SNo"));
    data1.bind(name, QStringLiteral("name"));
    data1.bind(mark, QStringLiteral("mark"));
    data1.open();
    data::Recordset& rs = data1.Recordset();
    while (!rs.EOF_() && sno->text() != writer)
        rs.MoveNext();
    std::printf("ready\n");
    std::fflush(stdout);
    for (qint64 i = 1;; ++i) {
        name->setText(QStringLiteral("n%1").arg(i));
        mark->setText(QString::number(i));
        try {
            data1.UpdateRecord();
            std::printf("view %lld\n", static_cast<long long>(i));
        } catch (const data::DataError& e) {
            std::printf("box %s\n", qPrintable(e.description()));
        }
        std::fflush(stdout);
    }
}

// Data1 over Test2 with one box per column, open.
struct MarksWindow {
    QWidget window;
    data::DataControl data1{&window};
    QLineEdit* sno = new QLineEdit(&window);
    QLineEdit* cno = new QLineEdit(&window);
    QLineEdit* mark = new QLineEdit(&window);
    explicit MarksWindow(const QString& db)
    {
        data1.setDatabaseName(db);
        data1.setRecordSource(QStringLiteral("Test2"));
        data1.bind(sno, QStringLiteral("SNo"));
        data1.bind(cno, QStringLiteral("CNo"));
        data1.bind(mark, QStringLiteral("mark"));
        data1.open();
    }
};

// Prints "<what> i" once the write returned, or "box <message>" when it failed.
inline void attempt(const std::function<void()>& write, const char* what, qint64 i)
{
    try {
        write();
        std::printf("%s %lld\n", what, static_cast<long long>(i));
    } catch (const data::DataError& e) {
        std::printf("box %s\n", qPrintable(e.description()));
    }
    std::fflush(stdout);
}

// The child in stepped mode: Data1 over Test2 on the writer's counter row; for each line read
// on stdin it sets the counter to the next number and prints "set i", or "box <message>".
inline void runSteppedWriter()
{
    const QString writer = qEnvironmentVariable(kChildWriter);
    // Another window's record source, on a connection of its own, left where it opened: on a
    // view of many rows its keyset is still being read, and holds a snapshot of the file.
    std::unique_ptr<data::Recordset> holder;
    if (qEnvironmentVariableIsSet(kChildHolder))
        holder = std::make_unique<data::Recordset>(data::Database::open(qEnvironmentVariable(kChildDb), true),
                                                   testing_support::gradeViewSql(), true);
    MarksWindow w(qEnvironmentVariable(kChildDb));
    data::Recordset& rs = w.data1.Recordset();
    while (!rs.EOF_() && (w.sno->text() != writer || w.cno->text() != QLatin1String("counter")))
        rs.MoveNext();
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    for (qint64 i = 1; std::fgets(line, sizeof line, stdin); ++i)
        attempt([&] {
            w.mark->setText(QString::number(i));
            w.data1.UpdateRecord();
        }, "set", i);
}

inline void runWriter()
{
    if (qEnvironmentVariableIsSet(kChildView))
        return runViewWriter();
    if (qEnvironmentVariableIsSet(kChildStepped))
        return runSteppedWriter();
    const QString writer = qEnvironmentVariable(kChildWriter);
    const qint64 first = qEnvironmentVariable(kChildFirst).toLongLong();
    const qint64 count = qEnvironmentVariable(kChildCount).toLongLong();
    testing_support::MessageBoxes boxes;
    boxes.onShow([](const toolkit::MessageBoxRecord& r) {
        std::printf("box %s\n", qPrintable(r.prompt));
        std::fflush(stdout);
    });
    MarksWindow w(qEnvironmentVariable(kChildDb));
    data::DataControl& data1 = w.data1;
    QLineEdit* sno = w.sno;
    QLineEdit* cno = w.cno;
    QLineEdit* mark = w.mark;
    // The writer's counter row.
    data::Recordset& rs = data1.Recordset();
    rs.AddNew();
    sno->setText(writer);
    cno->setText(QStringLiteral("counter"));
    mark->setText(QString::number(first));
    data1.UpdateRecord();
    const data::RowBookmark counter = rs.LastModified();
    std::printf("ready\n");
    std::fflush(stdout);
    for (qint64 i = first; count == 0 || i < first + count; ++i) {
        if (i % 2 == 0) {
            attempt([&] {
                rs.AddNew();
                sno->setText(writer);
                cno->setText(QString::number(i));
                mark->setText(QString::number(i % 101));
                data1.UpdateRecord();
            }, "add", i);
        } else {
            attempt([&] {
                rs.setBookmark(counter);
                mark->setText(QString::number(i));
                data1.UpdateRecord();
            }, "set", i);
        }
    }
}

// What a child acknowledged, read from its output.
struct Acks {
    std::vector<qint64> added;
    qint64 lastSet = -1;
    QStringList boxes;
    bool ready = false;

    void read(const QByteArray& output)
    {
        for (const QByteArray& line : output.split('\n')) {
            if (line == "ready")
                ready = true;
            else if (line.startsWith("add "))
                added.push_back(line.mid(4).toLongLong());
            else if (line.startsWith("set ") || line.startsWith("view "))
                lastSet = line.mid(line.indexOf(' ') + 1).toLongLong();
            else if (line.startsWith("box "))
                boxes << QString::fromUtf8(line.mid(4));
        }
    }
};

// Starts this test executable again as a writer child.
enum class Mode { Table, View, Stepped, SteppedWithHolder };

inline void startWriter(QProcess& child, const QString& db, const QString& writer, qint64 first, qint64 count,
                        Mode mode = Mode::Table)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (mode == Mode::View)
        env.insert(QLatin1String(kChildView), QStringLiteral("1"));
    if (mode == Mode::Stepped || mode == Mode::SteppedWithHolder)
        env.insert(QLatin1String(kChildStepped), QStringLiteral("1"));
    if (mode == Mode::SteppedWithHolder)
        env.insert(QLatin1String(kChildHolder), QStringLiteral("1"));
    env.insert(QLatin1String(kChildDb), db);
    env.insert(QLatin1String(kChildWriter), writer);
    env.insert(QLatin1String(kChildFirst), QString::number(first));
    env.insert(QLatin1String(kChildCount), QString::number(count));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=FaultChild.Writer")});
}

// Other programs on the same file, each a separate process that opens the file, does one thing
// and closes it again: the sqlite3 shell reading, the shell writing, and a plain copy of the
// file's bytes (as a backup tool makes). Closing a descriptor of the file drops every lock its
// process holds on it, so only another process shows whether the writers' locks hold.
class Outsiders {
public:
    explicit Outsiders(QString db) : m_db(std::move(db)) {}

    // The sqlite3 shell runs one statement; its output, or a null array when it failed.
    static QByteArray shell(const QString& db, const QString& statement)
    {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), db, statement});
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return QByteArray();
        const QByteArray out = p.readAllStandardOutput();
        return out.isNull() ? QByteArray("") : out;
    }

    // One outside visit, picked at random: mostly a read, sometimes a write or a copy.
    void visit(std::mt19937& rng)
    {
        const unsigned pick = rng() % 8;
        if (pick == 0) {
            const QString cno = QStringLiteral("sh%1").arg(m_written.size() + m_failed);
            if (shell(m_db, QStringLiteral("INSERT INTO Test3 (CNo, class) VALUES ('%1', 'shell')").arg(cno)).isNull())
                ++m_failed;
            else
                m_written << cno;
        } else if (pick == 1) {
            QProcess cat;
            cat.setStandardOutputFile(QProcess::nullDevice());
            cat.start(QStringLiteral("cat"), {m_db});
            cat.waitForFinished(30000);
        } else {
            EXPECT_FALSE(shell(m_db, QStringLiteral("SELECT count(*) FROM Test2")).isNull()) << "the shell cannot read the file";
        }
        ++m_visits;
    }
    // Visits until the time is up, at least one.
    void visitFor(std::mt19937& rng, int ms)
    {
        QElapsedTimer t;
        t.start();
        do
            visit(rng);
        while (t.elapsed() < ms);
    }
    // Every row that the shell wrote and acknowledged is there.
    void expectWritesKept() const
    {
        const QStringList stored = testing_support::sql(m_db, QStringLiteral("SELECT CNo FROM Test3 WHERE class='shell'"));
        for (const QString& cno : m_written)
            ASSERT_TRUE(stored.contains(cno)) << "the shell's acknowledged row " << cno.toStdString() << " is lost";
    }
    int visits() const { return m_visits; }
    int shellWrites() const { return int(m_written.size()); }

private:
    QString m_db;
    QStringList m_written;
    int m_failed = 0;
    int m_visits = 0;
};

// Judges the file after a writer stopped: whole, and holding every acknowledged write.
inline void expectAcknowledgedWrites(const QString& db, const QString& writer, const Acks& acks)
{
    using testing_support::sql;
    ASSERT_EQ(Outsiders::shell(db, QStringLiteral("PRAGMA integrity_check")), QByteArray("ok\n")) << "checked by the sqlite3 shell";
    ASSERT_EQ(sql(db, QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
    const QStringList stored = sql(db, QStringLiteral("SELECT CNo FROM Test2 WHERE SNo='%1' AND CNo<>'counter'").arg(writer));
    std::set<qint64> have;
    for (const QString& c : stored)
        have.insert(c.toLongLong());
    for (qint64 i : acks.added)
        ASSERT_TRUE(have.count(i)) << "acknowledged mark " << i << " of writer " << writer.toStdString() << " is lost";
    if (acks.lastSet >= 0) {
        const qint64 counter = sql(db, QStringLiteral("SELECT mark FROM Test2 WHERE SNo='%1' AND CNo='counter'").arg(writer)).value(0).toDouble();
        ASSERT_GE(counter, acks.lastSet) << "acknowledged counter of writer " << writer.toStdString() << " is lost";
    }
}

// A stepped writer child: one write per step, its answer read back.
class SteppedWriter {
public:
    SteppedWriter(const QString& db, const QString& writer, Mode mode = Mode::Stepped)
    {
        startWriter(m_child, db, writer, 0, 0, mode);
        if (!m_child.waitForStarted(10000))
            return;
        // The test framework's own lines come first.
        for (QByteArray line; m_child.state() == QProcess::Running || m_child.canReadLine();)
            if ((line = readLine()) == "ready") {
                m_ok = true;
                return;
            }
    }
    ~SteppedWriter() { kill(); }
    bool started() const { return m_ok; }
    // The child's answer to one write: "set i" or "box <message>".
    std::string write()
    {
        m_child.write("w\n");
        return readLine().toStdString();
    }
    void kill()
    {
        if (m_child.state() != QProcess::NotRunning) {
            m_child.kill();
            m_child.waitForFinished(10000);
        }
    }

private:
    QByteArray readLine()
    {
        while (!m_child.canReadLine() && m_child.state() == QProcess::Running)
            m_child.waitForReadyRead(10000);
        return m_child.readLine().trimmed();
    }
    QProcess m_child;
    bool m_ok = false;
};

// Kills writer after writer at random moments (during start-up too) on one file, and judges
// the file after each kill. Until the kill, other programs read, write and copy the file.
inline void crashRun(int kills)
{
    testing_support::DataFolder folder;
    Outsiders outsiders(folder.database());
    std::mt19937 rng(20261216);
    qint64 acknowledged = 0;
    int duringStart = 0;
    for (int k = 0; k < kills; ++k) {
        const QString writer = QStringLiteral("k%1").arg(k);
        QProcess child;
        startWriter(child, folder.database(), writer, 0, 0);
        ASSERT_TRUE(child.waitForStarted(10000));
        // One kill in eight falls while the child starts and opens its record source.
        if (rng() % 8 != 0) {
            QByteArray seen;
            while (!seen.contains("ready\n") && child.state() == QProcess::Running) {
                child.waitForReadyRead(10000);
                seen += child.readAllStandardOutput();
            }
            outsiders.visitFor(rng, int(rng() % 120));
            Acks acks;
            child.kill();
            child.waitForFinished(10000);
            acks.read(seen + child.readAllStandardOutput());
            SCOPED_TRACE(QStringLiteral("kill %1 after %2 adds").arg(k).arg(acks.added.size()).toStdString());
            EXPECT_TRUE(acks.boxes.isEmpty()) << acks.boxes.join(QLatin1Char('\n')).toStdString();
            expectAcknowledgedWrites(folder.database(), writer, acks);
            outsiders.expectWritesKept();
            acknowledged += qint64(acks.added.size()) + (acks.lastSet >= 0 ? (acks.lastSet + 1) / 2 : 0);
        } else {
            ++duringStart;
            outsiders.visitFor(rng, int(rng() % 150));
            child.kill();
            child.waitForFinished(10000);
            Acks acks;
            acks.read(child.readAllStandardOutput());
            expectAcknowledgedWrites(folder.database(), writer, acks);
            outsiders.expectWritesKept();
        }
        if (::testing::Test::HasFatalFailure())
            return;
    }
    std::printf("%d kills (%d during start-up), %lld acknowledged writes checked, integrity ok; "
                "%d visits of other programs, %d shell writes kept\n", kills, duringStart,
                static_cast<long long>(acknowledged), outsiders.visits(), outsiders.shellWrites());
}

// Kills console writers at random moments; each write of name and mark is whole or absent.
inline void viewCrashRun(int kills)
{
    using testing_support::sql;
    testing_support::DataFolder folder(QStringLiteral("INSERT INTO Test3 VALUES ('C1','高等数学',4);"));
    Outsiders outsiders(folder.database());
    std::mt19937 rng(1216);
    qint64 acknowledged = 0;
    for (int k = 0; k < kills; ++k) {
        const QString writer = QStringLiteral("v%1").arg(k);
        testing_support::exec(folder.database(),
                              QStringLiteral("INSERT INTO Test1 (SNo, name) VALUES ('%1','n0'); INSERT INTO Test2 VALUES ('%1','C1',0);").arg(writer));
        QProcess child;
        startWriter(child, folder.database(), writer, 0, 0, Mode::View);
        QByteArray seen;
        while (!seen.contains("ready\n") && child.state() != QProcess::NotRunning && child.waitForReadyRead(10000))
            seen += child.readAllStandardOutput();
        outsiders.visitFor(rng, int(rng() % 100));
        child.kill();
        child.waitForFinished(10000);
        Acks acks;
        acks.read(seen + child.readAllStandardOutput());
        SCOPED_TRACE(QStringLiteral("kill %1 after %2 writes").arg(k).arg(acks.lastSet).toStdString());
        EXPECT_TRUE(acks.boxes.isEmpty()) << acks.boxes.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(Outsiders::shell(folder.database(), QStringLiteral("PRAGMA integrity_check")), QByteArray("ok\n"));
        outsiders.expectWritesKept();
        const QStringList row = sql(folder.database(),
            QStringLiteral("SELECT Test1.name, Test2.mark FROM Test1, Test2 WHERE Test1.SNo='%1' AND Test2.SNo='%1'").arg(writer));
        ASSERT_EQ(row.size(), 1);
        const qint64 stored = qint64(row[0].section(QLatin1Char('|'), 1).toDouble());
        EXPECT_EQ(row[0].section(QLatin1Char('|'), 0, 0), QStringLiteral("n%1").arg(stored)) << "half a write: " << row[0].toStdString();
        EXPECT_GE(stored, acks.lastSet) << "an acknowledged write is lost";
        acknowledged += std::max<qint64>(0, acks.lastSet);
        if (::testing::Test::HasFailure())
            return;
    }
    std::printf("%d console writers killed, %lld acknowledged two-table writes, none half done or lost; "
                "%d visits of other programs\n", kills, static_cast<long long>(acknowledged), outsiders.visits());
}

// Two writers on one file at once, each to its end, while other programs read, write and copy
// the file. The file lies on the disk, so that each commit's sync holds the write lock long
// enough for the other writer to meet it.
inline void twoWriters(int count)
{
    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("quenlo-writers-XXXXXX")));
    const QString db = dir.filePath(QStringLiteral("test2.mdb"));
    data::Database::create(db);
    Outsiders outsiders(db);
    std::mt19937 rng(count);
    QProcess a, b;
    startWriter(a, db, QStringLiteral("A"), 0, count);
    startWriter(b, db, QStringLiteral("B"), 0, count);
    while (a.state() != QProcess::NotRunning || b.state() != QProcess::NotRunning) {
        outsiders.visitFor(rng, 20);
        a.waitForFinished(0);
        b.waitForFinished(0);
    }
    for (QProcess* p : {&a, &b}) {
        ASSERT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    Acks acksA, acksB;
    acksA.read(a.readAllStandardOutput());
    acksB.read(b.readAllStandardOutput());
    for (const auto* acks : {&acksA, &acksB}) {
        EXPECT_TRUE(acks->boxes.isEmpty()) << acks->boxes.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(qint64(acks->added.size()), (count + 1) / 2);
        EXPECT_EQ(acks->lastSet, count - 1 - (count % 2 == 0 ? 0 : 1));
    }
    expectAcknowledgedWrites(db, QStringLiteral("A"), acksA);
    expectAcknowledgedWrites(db, QStringLiteral("B"), acksB);
    outsiders.expectWritesKept();
    EXPECT_EQ(testing_support::sql(db, QStringLiteral("SELECT count(*) FROM Test2")).value(0).toInt(),
              2 * ((count + 1) / 2 + 1));
    std::printf("two writers, %d writes each, no box, none lost; %d visits of other programs, %d shell writes kept\n", count,
                outsiders.visits(), outsiders.shellWrites());
}

} // namespace fault
