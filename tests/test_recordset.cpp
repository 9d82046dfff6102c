#include <QCoreApplication>
#include <QLocale>
#include <cmath>
#include <cstring>
#include <data/Database.h>
#include <future>
#include <sqlite3.h>
#include <thread>
#include <data/Recordset.h>
#include <gtest/gtest.h>
#include <support/DataFixture.h>
#include <support/Harness.h>

using namespace data;
using namespace testing_support;

namespace {

QStringList rowTexts(const Recordset& rs)
{
    QStringList cols;
    for (int i = 0; i < rs.fieldCount(); ++i)
        cols << rs.text(i);
    return {cols.join(QLatin1Char('|'))};
}

// Every row from the first, joined as text.
QStringList allRows(Recordset& rs)
{
    QStringList rows;
    if (rs.EOF_())
        return rows;
    for (rs.MoveFirst(); !rs.EOF_(); rs.MoveNext())
        rows << rowTexts(rs);
    return rows;
}

// Another connection's "PRAGMA wal_checkpoint(TRUNCATE)": "busy|log frames|checkpointed frames".
// "0|0|0": nobody reads an old snapshot, so the log could be emptied and reset.
QString checkpointFromAnotherConnection(const QString& database)
{
    sqlite3* other = nullptr;
    sqlite3_open(database.toUtf8().constData(), &other);
    sqlite3_stmt* checkpoint = nullptr;
    sqlite3_prepare_v2(other, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &checkpoint, nullptr);
    QString result = QStringLiteral("no result");
    if (sqlite3_step(checkpoint) == SQLITE_ROW)
        result = QStringLiteral("%1|%2|%3").arg(sqlite3_column_int(checkpoint, 0)).arg(sqlite3_column_int(checkpoint, 1)).arg(sqlite3_column_int(checkpoint, 2));
    sqlite3_finalize(checkpoint);
    sqlite3_close(other);
    return result;
}

// The student number of each row of the grade view, in the engine's order.
QStringList studentsOfView(const QString& database)
{
    QStringList students;
    for (const QString& row : sql(database, gradeViewSql()))
        students << row.section(QLatin1Char('|'), 0, 0);
    return students;
}

// One course and n students, each with a mark in it: a grade view of n rows.
QString viewOfRows(int n)
{
    return QStringLiteral(
        "INSERT INTO Test3 VALUES ('C1','数学',4);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
        "INSERT INTO Test1 SELECT 'S'||i, '学生', '男', 20 FROM n;"
        "INSERT INTO Test2 SELECT SNo, 'C1', 80 FROM Test1;").arg(n);
}

} // namespace

TEST(Recordset, ViewColumnsAreNamedFromTheEngineAndJoinHidesOrphans)
{
    DataFolder folder(sampleRowsSql());
    auto db = Database::open(folder.database());
    Recordset rs(db, gradeViewSql(), false);
    QStringList names;
    for (int i = 0; i < rs.fieldCount(); ++i)
        names << rs.fieldName(i);
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("Test1.SNo,name,sex,age,Test2.SNo,Test2.CNo,mark,Test3.CNo,class,xuefen"));
    EXPECT_EQ(rs.fieldIndex(QStringLiteral("test1.sno")), 0);
    EXPECT_EQ(rs.fieldIndex(QStringLiteral("NAME")), 1);
    EXPECT_EQ(rs.fieldIndex(QStringLiteral("Test2.CNo")), 5);
    EXPECT_EQ(rs.fieldIndex(QStringLiteral("SNo")), -1);
    EXPECT_EQ(allRows(rs), (QStringList{QStringLiteral("1001|张三|男|20|1001|C1|90|C1|高等数学|4"),
                                        QStringLiteral("1002|李四|女|19|1002|C1|85.5|C1|高等数学|4")}));
}

namespace {

// All of a database's rows, to tell whether anything changed.
QStringList dump(const QString& db)
{
    return sql(db, QStringLiteral("SELECT 'Test1',* FROM Test1")) + sql(db, QStringLiteral("SELECT 'Test2',* FROM Test2"))
        + sql(db, QStringLiteral("SELECT 'Test3',* FROM Test3"));
}

} // namespace

// Texts written to the first row of a table: what is stored and shown, or the refusal that
// leaves the database as it was.
TEST(Recordset, TextsAreConvertedToTheColumnTypesOrTheRowIsRefused)
{
    struct Case {
        const char* table;
        QMap<QString, QString> texts;
        int failure;
        const char* stored; // the row afterwards, by plain SQL
        const char* shown;  // the changed columns as the recordset shows them
    };
    const QString twenty = QString(20, QChar(0x5B57)), five = QString(5, QLatin1Char('x'));
    const Case cases[] = {
        {"Test1", {{"age", " 21 "}}, 0, "1001|张三|男|21", "21"},
        {"Test1", {{"age", ""}, {"sex", ""}}, 0, "1001|张三|NULL|NULL", "|"},
        {"Test1", {{"name", twenty}}, 0, nullptr, nullptr},
        {"Test1", {{"age", "二十"}}, err::TypeConversion, nullptr, nullptr},
        {"Test1", {{"age", "20.5"}}, err::TypeConversion, nullptr, nullptr},
        {"Test1", {{"name", "改"}, {"age", "x"}}, err::TypeConversion, nullptr, nullptr},
        {"Test1", {{"name", twenty + "字"}}, err::TextTooLong, nullptr, nullptr},
        {"Test1", {{"sex", five + five + "x"}}, err::TextTooLong, nullptr, nullptr},
        {"Test1", {{"SNo", ""}}, err::RequiredValue, nullptr, nullptr},
        {"Test1", {{"SNo", "  "}}, err::RequiredValue, nullptr, nullptr},
        {"Test1", {{"SNo", "1002"}}, err::DuplicateKey, nullptr, nullptr},
        {"Test2", {{"mark", " 87.5"}}, 0, "1001|C1|87.5", "87.5"},
        {"Test2", {{"mark", "88"}}, 0, "1001|C1|88.0", "88"},
        {"Test2", {{"mark", "优"}}, err::TypeConversion, nullptr, nullptr},
        {"Test2", {{"mark", "1e999"}}, err::TypeConversion, nullptr, nullptr},
        {"Test2", {{"SNo", "1002"}}, err::DuplicateKey, nullptr, nullptr},
        {"Test2", {{"CNo", ""}}, err::RequiredValue, nullptr, nullptr},
        {"Test3", {{"xuefen", "1.5"}}, 0, "C1|高等数学|1.5", "1.5"},
        {"Test3", {{"class", QString(51, QLatin1Char('c'))}}, err::TextTooLong, nullptr, nullptr},
        {"Test3", {{"CNo", "C2"}}, err::DuplicateKey, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const QString table = QLatin1String(c.table);
        SCOPED_TRACE(table.toStdString() + " " + QStringList(c.texts.values()).join(QLatin1Char('/')).toStdString());
        DataFolder folder(sampleRowsSql());
        const QStringList before = dump(folder.database());
        Recordset rs(Database::open(folder.database()), table, false);
        QMap<int, QString> texts;
        for (auto it = c.texts.begin(); it != c.texts.end(); ++it)
            texts.insert(rs.fieldIndex(it.key()), it.value());
        EXPECT_EQ(dataErrorOf([&] { rs.writeRow(texts); }), c.failure);
        if (c.failure) {
            EXPECT_EQ(dump(folder.database()), before);
            continue;
        }
        if (c.stored) {
            EXPECT_EQ(sql(folder.database(), QStringLiteral("SELECT * FROM %1 WHERE rowid=1").arg(table)), QStringList{QString::fromUtf8(c.stored)});
        }
        QStringList shown;
        for (auto it = c.texts.begin(); it != c.texts.end(); ++it)
            shown << rs.text(rs.fieldIndex(it.key()));
        EXPECT_EQ(shown.join(QLatin1Char('|')), c.shown ? QString::fromUtf8(c.shown) : twenty);
        EXPECT_EQ(rs.LastModified(), rs.Bookmark());
    }
}

// The length rules count characters, wherever they lie in Unicode; a text that is no sequence of
// characters (a lone surrogate) is refused before anything is written, never stored as "?".
// A real column's value is shown in its shortest form, whole numbers without a point; where
// that switches to an exponent, as a number's own shortest text does.
TEST(Recordset, RealValuesAreShownInTheirShortestForm)
{
    std::vector<double> values{0, -0.0, 90, 85.5, -3, 0.1, 1.5, 99999, -99999, 99999.5, 100000, -100000, 1234567, 1e15, 1e-5,
                               -0.5, 0.3, 0.7, 12345.6, -12345.6, 99999.9, -99999.9, 100000.5, 0.05, 2.25, 1e-300};
    // Tenths and their neighbours a step away, which only look like tenths.
    for (const double t : {0.1, 0.2, 0.3, 0.9, 1.1, 4.35, 87.3, 9999.7, 99999.9, -0.1, -87.3}) {
        values.push_back(std::nextafter(t, 1e9));
        values.push_back(std::nextafter(t, -1e9));
    }
    DataFolder folder(QString{});
    {
        // Bound, not written out: every value is stored bit for bit.
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(folder.database().toUtf8().constData(), &h), SQLITE_OK);
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(h, "INSERT INTO Test2 VALUES ('1001', 'C' || ?1, ?2)", -1, &insert, nullptr), SQLITE_OK);
        for (size_t i = 0; i < values.size(); ++i) {
            sqlite3_bind_int64(insert, 1, std::int64_t(i));
            sqlite3_bind_double(insert, 2, values[i]);
            EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_close(h);
    }
    Recordset rs(Database::open(folder.database()), QStringLiteral("SELECT mark FROM Test2 ORDER BY rowid"), true);
    for (double v : values) {
        ASSERT_FALSE(rs.EOF_());
        EXPECT_EQ(rs.text(0), QString::number(v, 'g', QLocale::FloatingPointShortest)) << v;
        rs.MoveNext();
    }
}

TEST(Recordset, TextsAreStoredWholeAndLimitsCountCharacters)
{
    const QString han(QChar(0x6C49)), astral = QString::fromUcs4(U"\U00020000"), smile = QString::fromUcs4(U"\U0001F600");
    const QChar high(0xD840), low(0xDC00);
    struct Case {
        const char* what;
        const char* column;
        QString text;
        int failure;
    };
    const Case cases[] = {
        {"19 in the basic plane and one beyond", "name", han.repeated(19) + astral, 0},
        {"20 beyond the basic plane", "name", astral.repeated(20), 0},
        {"13 of which 9 beyond", "name", han.repeated(4) + smile.repeated(9), 0},
        {"21 beyond the basic plane", "name", astral.repeated(21), err::TextTooLong},
        {"10 emoji as sex", "sex", smile.repeated(10), 0},
        {"11 emoji as sex", "sex", smile.repeated(11), err::TextTooLong},
        {"a lone high surrogate at the end", "name", han + high, err::TypeConversion},
        {"a lone low surrogate first", "name", QString(low) + han, err::TypeConversion},
        {"two high surrogates then a low one", "name", QString(high) + high + low, err::TypeConversion},
        {"a lone surrogate in a number", "age", QStringLiteral("2") + high, err::TypeConversion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder folder(sampleRowsSql());
        const QStringList before = dump(folder.database());
        Recordset rs(Database::open(folder.database()), QStringLiteral("Test1"), false);
        const int column = rs.fieldIndex(QLatin1String(c.column));
        QString field;
        int failure = 0;
        try {
            rs.writeRow({{column, c.text}});
        } catch (const DataError& e) {
            failure = e.number();
            field = e.field();
        }
        EXPECT_EQ(failure, c.failure);
        if (failure) {
            EXPECT_EQ(field, QLatin1String(c.column));
            EXPECT_EQ(dump(folder.database()), before);
            continue;
        }
        EXPECT_EQ(sql(folder.database(), QStringLiteral("SELECT %1 FROM Test1 WHERE rowid=1").arg(QLatin1String(c.column))), QStringList{c.text});
        EXPECT_EQ(rs.text(column), c.text);
    }
}

// A refusal names the column it is about, by the name the record source gives it, and in a view
// by the table that was being written.
TEST(Recordset, ARefusalNamesItsColumn)
{
    struct Case {
        bool view;
        QMap<QString, QString> texts;
        int failure;
        const char* field;
    };
    const Case cases[] = {
        {false, {{"SNo", ""}}, err::RequiredValue, "SNo"},
        {false, {{"SNo", QStringLiteral("\u3000")}}, err::RequiredValue, "SNo"},
        {false, {{"name", QString(21, QLatin1Char('x'))}}, err::TextTooLong, "name"},
        {false, {{"SNo", "1002"}}, err::DuplicateKey, "SNo"},
        {false, {{"age", "x"}}, err::TypeConversion, "age"},
        {true, {{"Test1.SNo", ""}, {"Test2.CNo", ""}}, err::RequiredValue, "Test1.SNo"},
        {true, {{"Test2.CNo", ""}, {"class", QString(51, QLatin1Char('c'))}}, err::RequiredValue, "Test2.CNo"},
        {true, {{"Test2.SNo", ""}}, err::RequiredValue, "Test2.SNo"},
        {true, {{"class", QString(51, QLatin1Char('c'))}}, err::TextTooLong, "class"},
        {true, {{"Test3.CNo", ""}}, err::RequiredValue, "Test3.CNo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + QStringList(c.texts.keys()).join(QLatin1Char(',')).toStdString());
        DataFolder folder(sampleRowsSql());
        Recordset rs(Database::open(folder.database()), c.view ? gradeViewSql() : QStringLiteral("Test1"), false);
        QMap<int, QString> texts;
        for (auto it = c.texts.begin(); it != c.texts.end(); ++it)
            texts.insert(rs.fieldIndex(it.key()), it.value());
        int failure = 0;
        QString field;
        try {
            rs.writeRow(texts);
        } catch (const DataError& e) {
            failure = e.number();
            field = e.field();
        }
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(field, QLatin1String(c.field));
    }
    // A new row left without its key names it too.
    DataFolder folder(sampleRowsSql());
    Recordset rs(Database::open(folder.database()), QStringLiteral("Test2"), false);
    rs.AddNew();
    try {
        rs.writeRow({{rs.fieldIndex(QStringLiteral("SNo")), QStringLiteral("1001")}});
        ADD_FAILURE() << "a mark without its course number was taken";
    } catch (const DataError& e) {
        EXPECT_EQ(e.number(), err::RequiredValue);
        EXPECT_EQ(e.field(), QStringLiteral("CNo"));
    }
}

// A view row is written column by column to the row of the table each column comes from,
// in one transaction.
TEST(Recordset, ViewWritesReachEachColumnsOwnTableAtomically)
{
    struct Case {
        QMap<QString, QString> texts;
        int failure;
        const char* changedTable; // the one table whose rows differ afterwards
    };
    const Case cases[] = {
        {{{"name", "张三丰"}}, 0, "Test1"},
        {{{"mark", "99"}}, 0, "Test2"},
        {{{"xuefen", "5"}}, 0, "Test3"},
        {{{"name", "张三丰"}, {"class", QString(51, QLatin1Char('c'))}}, err::TextTooLong, nullptr},
        {{{"mark", "99"}, {"test1.sno", "1002"}}, err::DuplicateKey, nullptr},
        {{{"mark", "99"}, {"age", "老"}}, err::TypeConversion, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringList(c.texts.keys()).join(QLatin1Char(',')).toStdString());
        DataFolder folder(sampleRowsSql());
        const QString db = folder.database();
        const QStringList before = dump(db);
        Recordset rs(Database::open(db), gradeViewSql(), false);
        QMap<int, QString> texts;
        for (auto it = c.texts.begin(); it != c.texts.end(); ++it)
            texts.insert(rs.fieldIndex(it.key()), it.value());
        EXPECT_EQ(dataErrorOf([&] { rs.writeRow(texts); }), c.failure);
        QStringList changed;
        for (const char* t : {"Test1", "Test2", "Test3"}) {
            const QString table = QLatin1String(t);
            if (before.filter(table + QLatin1Char('|')) != dump(db).filter(table + QLatin1Char('|')))
                changed << table;
        }
        EXPECT_EQ(changed, c.changedTable ? QStringList{QLatin1String(c.changedTable)} : QStringList{});
    }
    // A student's name changed through one row shows in every row that joins the student.
    DataFolder folder(sampleRowsSql() + QStringLiteral("INSERT INTO Test2 VALUES ('1001','C2',70);"));
    Recordset rs(Database::open(folder.database()), gradeViewSql(), false);
    rs.writeRow({{rs.fieldIndex(QStringLiteral("name")), QStringLiteral("张三丰")}});
    EXPECT_EQ(sql(folder.database(), QStringLiteral("SELECT name FROM Test1 WHERE SNo='1001'")), QStringList{QStringLiteral("张三丰")});
    Recordset again(Database::open(folder.database()), QStringLiteral("\r\n") + gradeViewSql(), true);
    QStringList names;
    for (; !again.EOF_(); again.MoveNext())
        if (again.text(0) == QLatin1String("1001"))
            names << again.text(again.fieldIndex(QStringLiteral("name")));
    EXPECT_EQ(names, (QStringList{QStringLiteral("张三丰"), QStringLiteral("张三丰")}));
    EXPECT_EQ(dataErrorOf([&] { rs.AddNew(); }), err::NotSupported);
    EXPECT_EQ(dataErrorOf([&] { rs.Delete(); }), err::NotSupported);
}

// The keyset fills as rows are reached: opening a large view reads only a little of it.
TEST(Recordset, KeysetFillsLazilyAndHoldsOnlyKeys)
{
    DataFolder folder;
    exec(folder.database(), QStringLiteral(
        "INSERT INTO Test3 VALUES ('C1','数学',4);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<20000) "
        "INSERT INTO Test1 SELECT 'S'||i, '学生', '男', 20 FROM n;"
        "INSERT INTO Test2 SELECT SNo, 'C1', 80 FROM Test1;"));
    Recordset rs(Database::open(folder.database()), gradeViewSql(), true);
    EXPECT_EQ(rs.AbsolutePosition(), 0);
    EXPECT_LT(rs.keysetRowsRead(), 1000);
    rs.MoveLast();
    EXPECT_EQ(rs.keysetRowsRead(), 20000);
    EXPECT_EQ(rs.AbsolutePosition(), 19999);
    EXPECT_LE(rs.keysetBytes(), std::size_t(20000 * 32));
    EXPECT_EQ(rs.recordCount(), 20000);
}

// The view's keyset, whole, holds its three rowids and its identity in at most 12 bytes a row,
// and still names every row: the last one and one in the middle read back their own values.
TEST(Recordset, TheViewsWholeKeysetTakesAtMostTwelveBytesARow)
{
    DataFolder folder;
    exec(folder.database(), QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<99) "
        "INSERT INTO Test3 SELECT 'C'||i, '课程'||i, 2 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<9999) "
        "INSERT INTO Test1 SELECT 'S'||i, '学生'||i, '男', 20 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<99999) "
        "INSERT INTO Test2 SELECT 'S'||(i%10000), 'C'||((i%10000+i/10000)%100), i%100 FROM n;"));
    Recordset rs(Database::open(folder.database()), gradeViewSql(), true);
    rs.MoveLast();
    ASSERT_EQ(rs.keysetRowsRead(), 100000);
    EXPECT_LE(rs.keysetBytes(), std::size_t(100000 * 12));
    const int sno = rs.fieldIndex(QStringLiteral("Test1.SNo")), cno = rs.fieldIndex(QStringLiteral("Test2.CNo"));
    EXPECT_EQ(rs.text(sno) + rs.text(cno), QStringLiteral("S9999C8"));
    rs.setBookmark(54321);
    EXPECT_EQ(rs.text(sno) + rs.text(cno), QStringLiteral("S4321C26"));
    EXPECT_EQ(rs.text(rs.fieldIndex(QStringLiteral("mark"))), QStringLiteral("21"));
}

// A table's keyset is read whole at open, so an editor that writes leaves the log free to be
// checkpointed and reset; the joined view's keyset still fills lazily (test above).
TEST(Recordset, ATableHoldsNoSnapshotSoTheLogCanBeReset)
{
    DataFolder folder;
    exec(folder.database(), QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) "
        "INSERT INTO Test1 SELECT 'S'||i, '学生', '男', 20 FROM n;"));
    Recordset rs(Database::open(folder.database()), QStringLiteral("Test1"), false);
    EXPECT_EQ(rs.keysetRowsRead(), 5000);
    rs.writeRow({{rs.fieldIndex(QStringLiteral("age")), QStringLiteral("21")}});
    EXPECT_EQ(checkpointFromAnotherConnection(folder.database()), QStringLiteral("0|0|0"));
}

// A statement's first rows are read ahead once the event loop runs after opening: a source of
// up to 256 rows is then whole and holds no snapshot, so another program's write can be
// emptied from the log; a larger one still fills as its rows are reached.
TEST(Recordset, ASmallViewLetsGoOfItsSnapshotOnceTheEventLoopRuns)
{
    const struct {
        int rows;
        bool whole;
    } cases[] = {{1, true}, {2, true}, {256, true}, {257, false}, {3000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        DataFolder folder(viewOfRows(c.rows));
        const QStringList rows = studentsOfView(folder.database());
        ASSERT_EQ(rows.size(), c.rows);
        Recordset rs(Database::open(folder.database()), gradeViewSql(), true);
        EXPECT_EQ(rs.AbsolutePosition(), 0);
        EXPECT_EQ(rs.text(0), rows.first());
        QCoreApplication::processEvents();
        EXPECT_EQ(rs.keysetRowsRead(), std::min(c.rows, 257));
        exec(folder.database(), QStringLiteral("UPDATE Test3 SET xuefen=5"));
        EXPECT_EQ(checkpointFromAnotherConnection(folder.database()) == QLatin1String("0|0|0"), c.whole);
        // Every row is still reached, in order, and counted.
        rs.MoveLast();
        EXPECT_EQ(rs.AbsolutePosition(), c.rows - 1);
        EXPECT_EQ(rs.text(0), rows.last());
        EXPECT_EQ(rs.recordCount(), c.rows);
    }
}

// What needs more of the keyset reads it at once, whether or not the event loop has run since
// opening; a recordset gone before it runs leaves nothing to run.
TEST(Recordset, MovesBeforeTheEventLoopRunsReadTheKeysetThemselves)
{
    DataFolder folder(viewOfRows(300));
    const QString db = folder.database();
    const QStringList rows = studentsOfView(db);
    {
        Recordset rs(Database::open(db), gradeViewSql(), true);
        EXPECT_EQ(rs.recordCount(), 300);
    }
    {
        Recordset rs(Database::open(db), gradeViewSql(), true);
        rs.MoveNext();
        rs.MoveNext();
        EXPECT_EQ(rs.text(0), rows[2]);
        rs.setBookmark(280);
        EXPECT_EQ(rs.text(0), rows[280]);
        QCoreApplication::processEvents();
        rs.MoveNext();
        EXPECT_EQ(rs.text(0), rows[281]);
    }
    {
        // A write of the process has the keyset read whole first, so it holds no snapshot after.
        Recordset view(Database::open(db), gradeViewSql(), true);
        Recordset students(Database::open(db), QStringLiteral("Test1"), false);
        students.writeRow({{students.fieldIndex(QStringLiteral("age")), QStringLiteral("21")}});
        EXPECT_EQ(view.keysetRowsRead(), 300);
        EXPECT_EQ(checkpointFromAnotherConnection(db), QStringLiteral("0|0|0"));
    }
    for (int i = 0; i < 3; ++i)
        Recordset(Database::open(db), gradeViewSql(), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(checkpointFromAnotherConnection(db), QStringLiteral("0|0|0"));
}

// The keyset lists the rows in the order the record source itself gives them, although it
// selects only the rowids (which the engine could take from a key index in key order).
TEST(Recordset, KeysetKeepsTheOrderOfTheRecordSource)
{
    DataFolder folder(QStringLiteral(
        "INSERT INTO Test3 VALUES ('C2','物理',3),('C1','数学',4);"
        "INSERT INTO Test1 VALUES ('1003','王五','男',21),('1001','张三','男',20),('1002','李四','女',19);"
        "INSERT INTO Test2 VALUES ('1002','C2',70),('1003','C1',60),('1001','C2',80),('1002','C1',75),('1001','C1',90);"));
    const QString sources[] = {
        QStringLiteral("Test1"),
        QStringLiteral("Test2"),
        gradeViewSql(),
        QStringLiteral("select Test1.SNo, Test1.name /* from ( */ from Test1 -- from\n where name <> 'a ''from'' b' order by age"),
        QStringLiteral("SELECT [Test2].\"CNo\", Test2.SNo FROM Test2 WHERE SNo IN (SELECT SNo FROM Test1 WHERE age < 21) ORDER BY CNo DESC"),
        QStringLiteral("select Test1.SNo from Test1 where SNo > '1001'"),
    };
    for (const QString& source : sources) {
        SCOPED_TRACE(source.toStdString());
        const QString statement = source.startsWith(QLatin1String("Test")) ? QStringLiteral("SELECT * FROM ") + source : source;
        QStringList expected;
        for (const QString& row : sql(folder.database(), statement))
            expected << row.section(QLatin1Char('|'), 0, 1);
        Recordset rs(Database::open(folder.database()), source, true);
        QStringList rows;
        for (; !rs.EOF_(); rs.MoveNext())
            rows << (rs.fieldCount() > 1 ? rs.text(0) + QLatin1Char('|') + rs.text(1) : rs.text(0));
        EXPECT_EQ(rows, expected);
    }
}

// Another writer's short lock makes a write wait, not fail.
TEST(Recordset, AWriteWaitsForAnotherWritersShortLock)
{
    DataFolder folder(sampleRowsSql());
    Recordset rs(Database::open(folder.database()), QStringLiteral("Test1"), false);
    std::promise<void> locked;
    std::thread other([&] {
        sqlite3* db = nullptr;
        sqlite3_open(folder.database().toUtf8().constData(), &db);
        sqlite3_exec(db, "BEGIN IMMEDIATE; UPDATE Test1 SET age=age+1 WHERE SNo='1002'", nullptr, nullptr, nullptr);
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
    locked.get_future().wait();
    EXPECT_EQ(dataErrorOf([&] { rs.writeRow({{rs.fieldIndex(QStringLiteral("age")), QStringLiteral("30")}}); }), 0);
    other.join();
    EXPECT_EQ(sql(folder.database(), QStringLiteral("SELECT SNo, age FROM Test1 WHERE SNo IN ('1001','1002') ORDER BY SNo")),
              (QStringList{QStringLiteral("1001|30"), QStringLiteral("1002|20")}));
}

// A join column changed through the view: the current row stays the rows it selected, and its
// writes keep reaching them; another row that joined the old key now names rows that no longer
// join, and reads as deleted until the view is opened again.
TEST(Recordset, AChangedJoinColumnKeepsTheSelectedRows)
{
    DataFolder folder(QStringLiteral(
        "INSERT INTO Test1 VALUES ('1001','张三','男',20),('1002','李四','女',19);"
        "INSERT INTO Test3 VALUES ('C1','高等数学',4),('C2','大学英语',3);"
        "INSERT INTO Test2 VALUES ('1001','C1',90),('1002','C1',85),('1002','C2',70);"));
    const QString db = folder.database();
    Recordset rs(Database::open(db), gradeViewSql(), false);
    auto write = [&](const QString& column, const QString& text) { rs.writeRow({{rs.fieldIndex(column), text}}); };
    auto shown = [&](const char* column) { return rs.text(rs.fieldIndex(QLatin1String(column))); };

    rs.MoveNext(); // 1002/C1
    rs.writeRow({{rs.fieldIndex(QStringLiteral("Test1.SNo")), QStringLiteral("1009")}, {rs.fieldIndex(QStringLiteral("mark")), QStringLiteral("86")}});
    EXPECT_EQ(shown("Test1.SNo"), QStringLiteral("1009"));
    EXPECT_EQ(shown("Test2.SNo"), QStringLiteral("1002"));
    write(QStringLiteral("name"), QStringLiteral("李思"));
    EXPECT_EQ(sql(db, QStringLiteral("SELECT * FROM Test1 ORDER BY rowid")),
              (QStringList{QStringLiteral("1001|张三|男|20"), QStringLiteral("1009|李思|女|19")}));
    EXPECT_EQ(sql(db, QStringLiteral("SELECT * FROM Test2 WHERE SNo='1002' ORDER BY CNo")),
              (QStringList{QStringLiteral("1002|C1|86.0"), QStringLiteral("1002|C2|70.0")}));
    EXPECT_EQ(dataErrorOf([&] { rs.MoveNext(); }), err::RowDeleted); // 1002/C2
    rs.MovePrevious();
    EXPECT_EQ(shown("name"), QStringLiteral("李思"));

    rs.MoveFirst(); // 1001/C1
    write(QStringLiteral("Test2.CNo"), QStringLiteral("C2"));
    EXPECT_EQ(shown("Test2.CNo"), QStringLiteral("C2"));
    EXPECT_EQ(shown("Test3.CNo"), QStringLiteral("C1"));
    write(QStringLiteral("xuefen"), QStringLiteral("5"));
    EXPECT_EQ(sql(db, QStringLiteral("SELECT * FROM Test3 ORDER BY rowid")),
              (QStringList{QStringLiteral("C1|高等数学|5.0"), QStringLiteral("C2|大学英语|3.0")}));

    Recordset again(Database::open(db), gradeViewSql(), true);
    EXPECT_EQ(allRows(again), QStringList{QStringLiteral("1001|张三|男|20|1001|C2|90|C2|大学英语|3")});
}

// Texts and whole numbers of one column, row after row, both ways: each reads as its bytes read
// through QString::fromUtf8, whatever the row before held (longer, shorter, other characters).
TEST(Recordset, EachRowsTextsReadWholeWhateverTheRowBeforeHeld)
{
    const char* const names[] = {
        "张三丰", "李", "a much longer name!", "ab", "😀😀", "", nullptr, "\xEF\xBB\xBF" "带标记", "x\xC3", "\xED\xA0\x80z",
        "王五", "a\x80" "b", "0", "abcdefghijklmnopqrst",
    };
    const long long ages[] = {17, -5, 1234567890123, 0, 9, 100, 20, 3, -1, 42, 7, 8, 65, 1};
    QString rows;
    for (size_t i = 0; i < std::size(names); ++i) {
        const QString name = names[i] ? QStringLiteral("CAST(X'%1' AS TEXT)").arg(QString::fromLatin1(QByteArray(names[i]).toHex()))
                                       : QStringLiteral("NULL");
        rows += QStringLiteral("INSERT INTO Test1 VALUES ('%1', %2, NULL, %3);").arg(1000 + i).arg(name).arg(ages[i]);
    }
    DataFolder folder(rows);
    Recordset rs(Database::open(folder.database()), QStringLiteral("SELECT name, age FROM Test1 ORDER BY rowid"), true);
    auto expect = [&](size_t i) {
        EXPECT_EQ(rs.text(0), names[i] ? QString::fromUtf8(names[i]) : QString()) << i;
        EXPECT_EQ(rs.text(0).isNull(), names[i] == nullptr) << i;
        EXPECT_EQ(rs.text(1), QString::number(ages[i])) << i;
    };
    for (size_t i = 0; i < std::size(names); ++i, rs.MoveNext())
        expect(i);
    EXPECT_TRUE(rs.EOF_());
    for (size_t i = std::size(names); i-- > 0;) {
        rs.MovePrevious();
        expect(i);
    }
}

// Another program deletes the first row and adds one that takes its rowid with other key values:
// the row stays deleted, whether the record source shows its key columns, in any case, or not.
// A change to a column that is no key shows as a change.
TEST(Recordset, ARowGivenItsRowidAgainReadsAsDeletedWhateverColumnsAreShown)
{
    struct Case {
        const char* source;
        const char* replace; // run by another connection
        const char* second;  // the second row as shown after it
    };
    const Case cases[] = {
        {"Test1", "DELETE FROM Test1 WHERE rowid=1; INSERT INTO Test1(rowid,SNo,name,sex,age) VALUES (1,'1009','张三','男',20)",
         "1002|李五|女|19"},
        {"SELECT name, age FROM Test1", "DELETE FROM Test1 WHERE rowid=1; INSERT INTO Test1(rowid,SNo,name,sex,age) VALUES (1,'1009','张三','男',20)",
         "李五|19"},
        {"SELECT age, sno FROM Test1", "DELETE FROM Test1 WHERE rowid=1; INSERT INTO Test1(rowid,SNo,name,sex,age) VALUES (1,'1009','张三','男',20)",
         "19|1002"},
        {"SELECT Test2.mark, Test1.name FROM Test1, Test2 WHERE Test1.SNo=Test2.SNo",
         "DELETE FROM Test2 WHERE rowid=1; INSERT INTO Test2(rowid,SNo,CNo,mark) VALUES (1,'1001','C2',90)", "85|李五"},
        {"SELECT Test2.mark, Test1.name FROM Test1, Test2 WHERE Test1.SNo=Test2.SNo",
         "DELETE FROM Test1 WHERE rowid=1; INSERT INTO Test1(rowid,SNo,name,sex,age) VALUES (1,'1009','张三','男',20)", "85|李五"},
        {"GRADES", "DELETE FROM Test3 WHERE rowid=1; INSERT INTO Test3(rowid,CNo,class,xuefen) VALUES (1,'C9','高等数学',4)",
         "1002|李五|女|19|1002|C2|85|C2|大学英语|3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " / " + c.replace);
        DataFolder folder(QStringLiteral(
            "INSERT INTO Test1 VALUES ('1001','张三','男',20),('1002','李四','女',19);"
            "INSERT INTO Test3 VALUES ('C1','高等数学',4),('C2','大学英语',3);"
            "INSERT INTO Test2 VALUES ('1001','C1',90),('1002','C2',85);"));
        const QString db = folder.database();
        const QString source = std::strcmp(c.source, "GRADES") == 0 ? gradeViewSql() : QString::fromUtf8(c.source);
        Recordset rs(Database::open(db), source, false);
        exec(db, QString::fromUtf8(c.replace));
        exec(db, QStringLiteral("UPDATE Test1 SET name='李五' WHERE SNo='1002'"));
        EXPECT_EQ(dataErrorOf([&] { rs.MoveFirst(); }), err::RowDeleted);
        rs.MoveNext();
        EXPECT_EQ(rowTexts(rs), QStringList{QString::fromUtf8(c.second)});
    }
}

// The engine's count of its memory takes a lock of the whole process on every allocation, dozens
// a row read; it is switched off before anything starts the engine, or it could not be.
TEST(Recordset, TheEngineKeepsNoCountOfItsMemory)
{
    DataFolder folder(QStringLiteral("INSERT INTO Test1 VALUES ('1001','张三','男',20);"));
    Recordset rs(Database::open(folder.database()), QStringLiteral("Test1"), true);
    ASSERT_EQ(rs.text(0), QStringLiteral("1001"));
    EXPECT_EQ(sqlite3_memory_used(), 0);
}
