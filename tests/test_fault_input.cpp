// Bad input, one table: refused values, values that must be kept exactly as typed, and
// database files that cannot serve. Each refusal shows one clear message box and leaves the
// database as it was.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <sys/stat.h>
#include <QTemporaryDir>
#include <data/DataControl.h>
#include <data/Database.h>
#include <data/Recordset.h>
#include <gtest/gtest.h>
#include <memory>
#include <support/DataFixture.h>
#include <support/Harness.h>
#include <toolkit/Window.h>
#include <sqlite3.h>
#include <unistd.h>
#include <windows/Form2.h>
#include <windows/Form3.h>
#include <windows/TableEditor.h>

using namespace testing_support;

namespace {

// Longest message that a user can still read at a glance.
constexpr int kClearMessageLength = 300;

// Joins the rows of all three tables, each table ordered by rowid, into one string, so a single
// comparison before and after an action catches any added, removed or changed row in any of the
// tables.
QString dump(const QString& db)
{
    return (sql(db, QStringLiteral("SELECT * FROM Test1 ORDER BY rowid")) + sql(db, QStringLiteral("SELECT * FROM Test2 ORDER BY rowid"))
            + sql(db, QStringLiteral("SELECT * FROM Test3 ORDER BY rowid")))
        .join(QLatin1Char('\n'));
}

// Gives the file's SHA-256 as hex text, or one of two marker words when the file cannot be opened,
// so a file that vanished or stopped being readable never compares equal to the hash taken
// earlier.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QFile::exists(path) ? "unreadable" : "missing";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// Form2 and Form3 are picked by name; any other name is handed to a TableEditor as the table to
// edit, which is how the tests open "Test1", "Test2" and "Test3".
std::unique_ptr<toolkit::Window> openWindow(const QString& name, const QString& db)
{
    if (name == QLatin1String("Form2"))
        return std::make_unique<windows::Form2>(db);
    if (name == QLatin1String("Form3"))
        return std::make_unique<windows::Form3>(db);
    return std::make_unique<windows::TableEditor>(name, db);
}

// Both helpers find the child widget by its object name.
void click(QWidget* window, const char* button) { window->findChild<QAbstractButton*>(QLatin1String(button))->click(); }
QLineEdit* box(QWidget* window, const QString& name) { return window->findChild<QLineEdit*>(name); }

// Types the values into the window's boxes as a new row ("添加(&A)" then "更新(&U)") in an
// editor, or into the current row followed by "下一条" in the console.
void enter(QWidget* window, const QVector<QPair<QString, QString>>& values)
{
    // The console is told apart by its object name, so only Form2 skips the add step and saves
    // with "C4".
    const bool console = window->objectName() == QLatin1String("Form2");
    if (!console)
        click(window, "cmdAdd");
    // Boxes are filled in the order given; a box not named in the values keeps whatever the window
    // put there.
    for (const auto& [boxName, text] : values)
        box(window, boxName)->setText(text);
    click(window, console ? "C4" : "cmdUpdate");
}

// One refused case: a trace label, the window to open, the box-and-text pairs to type, and the
// error code whose description the single message must begin with.
struct Refused {
    const char* what;
    const char* window;
    QVector<QPair<QString, QString>> values;
    int error;
};

// Each case gets a fresh folder with the sample rows, so one refused case cannot leave rows that
// change the outcome of the next.
void expectRefused(const Refused& r)
{
    SCOPED_TRACE(r.what);
    DataFolder folder(sampleRowsSql());
    const QString before = dump(folder.database());
    // The message catcher is set up before the window opens, so a message raised while opening is
    // counted too.
    MessageBoxes boxes;
    auto window = openWindow(QString::fromLatin1(r.window), folder.database());
    // The window must open without a message; otherwise a later count of one could be the
    // opening's message and not the refusal. A failed ASSERT here ends only this helper, and the
    // calling loop goes on to the next case.
    ASSERT_TRUE(boxes.shown().isEmpty()) << boxes.prompts().join(QLatin1Char('\n')).toStdString();
    enter(window.get(), r.values);
    EXPECT_EQ(boxes.shown().size(), 1);
    const QString prompt = boxes.shown().value(0).prompt;
    EXPECT_TRUE(prompt.startsWith(data::describeError(r.error))) << prompt.left(200).toStdString();
    // The size is in UTF-16 units, so a message quoting a long typed value would go over the 300
    // limit.
    EXPECT_LE(prompt.size(), kClearMessageLength) << "a message of " << prompt.size() << " characters";
    EXPECT_EQ(dump(folder.database()), before);
}

// One character repeated 100,000 times, far beyond any length limit the windows check.
const QString kHuge(100000, QChar(0x738B));

} // namespace

TEST(BadInput, EachRefusedValueShowsOneClearMessageAndChangesNothing)
{
    const QString c = QStringLiteral("txtFields(%1)");
    // 21 characters is one more than the console's name box accepts; the emoji test below stores
    // 20.
    const QString longName(21, QChar(0x738B));
    // These four UTF-8 bytes make one emoji, two UTF-16 units in a QString. With 21 of them
    // refused here and 20 stored in the next test, the length rule must count each emoji as one
    // character, not as its 2 units or 4 bytes.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const Refused cases[] = {
        {"text in a student's age", "Test1", {{c.arg(0), "2001"}, {c.arg(3), "二十"}}, data::err::TypeConversion},
        {"text in a mark", "Test2", {{c.arg(0), "1001"}, {c.arg(1), "C2"}, {c.arg(2), "abc"}}, data::err::TypeConversion},
        {"a decimal comma in a credit", "Test3", {{c.arg(0), "C7"}, {c.arg(2), "1,5"}}, data::err::TypeConversion},
        {"an empty student number", "Test1", {{c.arg(1), "赵六"}}, data::err::RequiredValue},
        {"a blank student number", "Test1", {{c.arg(0), "   "}}, data::err::RequiredValue},
        {"an empty course number in a mark", "Test2", {{c.arg(0), "1001"}, {c.arg(2), "60"}}, data::err::RequiredValue},
        {"a student number taken", "Test1", {{c.arg(0), "1001"}}, data::err::DuplicateKey},
        {"a course number taken", "Test3", {{c.arg(0), "C1"}}, data::err::DuplicateKey},
        {"a second mark of one student in one course", "Test2", {{c.arg(0), "1001"}, {c.arg(1), "C1"}}, data::err::DuplicateKey},
        {"21 characters in the console's name box", "Form2", {{"T2", longName}}, data::err::TextTooLong},
        {"21 emoji in the console's name box", "Form2", {{"T2", emoji.repeated(21)}}, data::err::TextTooLong},
        {"100,000 characters in the console's name box", "Form2", {{"T2", kHuge}}, data::err::TextTooLong},
        {"100,000 characters in the console's course box", "Form2", {{"T9", kHuge}}, data::err::TextTooLong},
    };
    // Cases run one after another, each on its own folder, and each carries its label into any
    // failure through the trace.
    for (const Refused& r : cases)
        expectRefused(r);
}

TEST(BadInput, QuotesSemicolonsAndEmojiAreKeptExactlyAsTyped)
{
    // A string of several emoji, repeated three times below and compared exactly with what the
    // database returns.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x8E\x93");
    const struct {
        const char* what;
        const char* window;
        QString boxName;
        QString text;
        QString query;
    } cases[] = {
        {"quotes and semicolons in a student number", "Test1", QStringLiteral("txtFields(0)"),
         QStringLiteral("1'; DROP TABLE Test1; --\""), QStringLiteral("SELECT SNo FROM Test1 WHERE rowid=4")},
        {"quotes and semicolons in a course name", "Test3", QStringLiteral("txtFields(1)"),
         QStringLiteral("\"高数\"'；;--"), QStringLiteral("SELECT class FROM Test3 WHERE rowid=3")},
        {"emoji in the console's name box", "Form2", QStringLiteral("T2"), emoji.repeated(3),
         QStringLiteral("SELECT name FROM Test1 WHERE SNo='1001'")},
        {"20 emoji in the console's name box", "Form2", QStringLiteral("T2"), QString::fromUtf8("\xF0\x9F\x98\x80").repeated(20),
         QStringLiteral("SELECT name FROM Test1 WHERE SNo='1001'")},
    };
    // Each case types its text, expects no message, and reads the stored value straight from the
    // database.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        DataFolder folder(sampleRowsSql());
        MessageBoxes boxes;
        auto window = openWindow(QString::fromLatin1(k.window), folder.database());
        QVector<QPair<QString, QString>> values{{k.boxName, k.text}};
        // In an editor the row needs a key, so when the box under test is not the key box, "C9" is
        // typed as the key first; the console edits an existing row and needs none.
        if (k.window != QLatin1String("Form2") && k.boxName != QLatin1String("txtFields(0)"))
            values.prepend({QStringLiteral("txtFields(0)"), QStringLiteral("C9")});
        enter(window.get(), values);
        EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.prompts().join(QLatin1Char('\n')).left(300).toStdString();
        // The query reads the rowid the new row should take after the sample rows (4 in Test1, 3
        // in Test3), or the first student for the console; the text must come back unchanged.
        EXPECT_EQ(sql(folder.database(), k.query).value(0), k.text);
        // Still three tables: the quotes, semicolons and "DROP TABLE" were stored as text and
        // never run.
        EXPECT_EQ(sql(folder.database(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table'")),
                  QStringList{QStringLiteral("3")});
    }
}

namespace {

// A data folder whose test2.mdb is spoiled in one way; the file stays as it is made.
struct Spoilt {
    // Label used in the trace and in the skip line.
    const char* what;
    std::function<bool(const QString& db)> spoil; // false: cannot be made here (the case is skipped)
    int error = data::err::UnrecognizedFormat;      // what the message must name
};

// Writes the bytes in place at the given offset without changing the bytes around them; a failed
// open ends the helper through ASSERT.
void overwrite(const QString& path, qint64 at, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(at);
    f.write(bytes);
}

// Runs the case twice, in the console and in the student editor, each time on a fresh folder
// spoilt anew.
void expectCannotServe(const Spoilt& s)
{
    for (const char* windowName : {"Form2", "Test1"}) {
        SCOPED_TRACE(std::string(s.what) + " in " + windowName);
        DataFolder folder(sampleRowsSql());
        const QString db = folder.database();
        // Folds any write-ahead log into the main file and truncates the log, so the spoiling acts
        // on the only copy of the data and no log content could repair or hide it.
        exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        if (!s.spoil(db)) {
            std::printf("skipped here: %s\n", s.what);
            continue;
        }
        // Hash and file list are taken after spoiling: the check is that opening leaves the spoilt
        // file byte for byte as it is and creates no new file beside it.
        const QByteArray before = fileHash(db);
        const QStringList filesBefore = QDir(folder.path()).entryList(QDir::Files);
        MessageBoxes boxes;
        {
            // The inner scope destroys the window before the final checks, so anything it writes
            // while closing is counted.
            auto window = openWindow(QString::fromLatin1(windowName), db);
            EXPECT_EQ(boxes.shown().size(), 1) << boxes.prompts().join(QLatin1Char('\n')).toStdString();
            for (const auto& b : boxes.shown()) {
                EXPECT_LE(b.prompt.size(), kClearMessageLength);
                EXPECT_TRUE(b.prompt.contains(data::describeError(s.error))) << b.prompt.toStdString();
            }
            auto* data1 = window->findChild<data::DataControl*>(QStringLiteral("Data1"));
            // Either the data control is closed or it holds no current row; a spoilt file must
            // never show data.
            EXPECT_FALSE(data1->isOpen() && data1->Recordset().hasCurrentRow());
            // The buttons go on answering with a message, and never write.
            boxes.clear();
            click(window.get(), windowName == QLatin1String("Form2") ? "C4" : "cmdUpdate");
            // At most one message: pressing save may also do nothing, but must not raise a flood
            // of messages.
            EXPECT_LE(boxes.shown().size(), 1);
        }
        EXPECT_EQ(fileHash(db), before);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), filesBefore);
    }
}

} // namespace

TEST(BadInput, AFileThatCannotServeShowsOneClearMessageAndIsLeftAsItWas)
{
    // Every case that names no error expects UnrecognizedFormat.
    const Spoilt cases[] = {
        {"missing", [](const QString& db) { return QFile::remove(db); }, data::err::FileNotFound},
        {"a folder in its place", [](const QString& db) { return QFile::remove(db) && QDir().mkdir(db); }, data::err::FileNotFound},
        {"unreadable", [](const QString& db) { return geteuid() != 0 && QFile::setPermissions(db, {}); }, data::err::NoPermission},
        {"a text file", [](const QString& db) {
             // Replaces the database with a short text file of a header line and one row.
             QFile f(db);
             return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write("学号,姓名\n1001,张三\n") > 0;
         }},
        {"a spoilt header", [](const QString& db) { return overwrite(db, 0, QByteArray(100, '\x5a')), true; }},
        {"spoilt pages", [](const QString& db) {
             // Keeps the first 4096 bytes and overwrites everything after them with one repeated
             // byte.
             const qint64 size = QFileInfo(db).size();
             overwrite(db, 4096, QByteArray(int(size - 4096), '\xa5'));
             return true;
         }},
        {"cut short", [](const QString& db) { return QFile::resize(db, 4096 + 100); }},
    };
    for (const Spoilt& s : cases)
        expectCannotServe(s);
}

TEST(BadInput, AReadOnlyFileIsShownAndEveryWriteIsRefusedWithOneClearMessage)
{
    // Made read-only for every user, root included: chmod for others, the immutable flag for root.
    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("quenlo-readonly-XXXXXX")));
    // A folder of its own, not a DataFolder, because the file is made immutable and must be
    // released before the folder is removed.
    const QString db = dir.filePath(QStringLiteral("test2.mdb"));
    data::Database::create(db);
    exec(db, sampleRowsSql());
    // Root ignores permission bits, so it needs the immutable flag; another user needs only
    // read-only bits.
    const bool root = geteuid() == 0;
    const bool made = root ? QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), db}) == 0
                           : QFile::setPermissions(db, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (!made)
        GTEST_SKIP() << "the file system here cannot make the file read-only";
    // Taken once: neither window may change the file.
    const QByteArray before = fileHash(db);
    for (const char* windowName : {"Form2", "Test1"}) {
        SCOPED_TRACE(windowName);
        MessageBoxes boxes;
        auto window = openWindow(QString::fromLatin1(windowName), db);
        // A read-only file must still open and show its rows without a message.
        EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.prompts().join(QLatin1Char('\n')).toStdString();
        const bool console = windowName == QLatin1String("Form2");
        QLineEdit* name = box(window.get(), console ? QStringLiteral("T2") : QStringLiteral("txtFields(1)"));
        EXPECT_EQ(name->text(), QStringLiteral("张三"));
        name->setText(QStringLiteral("改名"));
        // The save tries to write; exactly one message must name the read-only error.
        click(window.get(), console ? "C4" : "cmdUpdate");
        EXPECT_EQ(boxes.shown().size(), 1) << boxes.prompts().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(boxes.prompts().value(0).startsWith(data::describeError(data::err::ReadOnly)))
            << boxes.prompts().value(0).toStdString();
    }
    EXPECT_EQ(fileHash(db), before);
    // Clears the immutable flag so the temporary folder can be removed afterwards.
    if (root)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), db});
}

// QLineEdit's default maximum length is 32767, so keeping all 100,000 characters shows these boxes
// take any length; the length rules act on saving, not on typing.
TEST(BadInput, TheConsolesBoxesTakeTextOfAnyLength)
{
    DataFolder folder(sampleRowsSql());
    MessageBoxes boxes;
    windows::Form2 console(folder.database());
    for (const char* name : {"T1", "T2", "T7", "T9"}) {
        box(&console, QString::fromLatin1(name))->setText(kHuge);
        EXPECT_EQ(box(&console, QString::fromLatin1(name))->text().size(), kHuge.size()) << name;
    }
}

// Faults that the cases above once found, one test each.

TEST(BadInput, AFullWidthBlankIsNoStudentNumber)
{
    // A full-width blank alone counts as empty, as ASCII blanks do.
    expectRefused({"a full-width blank student number", "Test1", {{QStringLiteral("txtFields(0)"), QStringLiteral("　")}},
                   data::err::RequiredValue});
    // Blanks of both widths mixed count as empty too.
    expectRefused({"full-width and ASCII blanks as a course number in a mark", "Test2",
                   {{QStringLiteral("txtFields(0)"), QStringLiteral("1001")}, {QStringLiteral("txtFields(1)"), QStringLiteral(" 　 ")}},
                   data::err::RequiredValue});
    expectRefused({"full-width blanks as a course number", "Test3", {{QStringLiteral("txtFields(0)"), QStringLiteral("　　")}},
                   data::err::RequiredValue});
}

// The engine's length() stops at a NUL, so a NUL is refused before it could hide characters from it.
TEST(BadInput, ANulHidesNoCharactersFromTheLengthRule)
{
    // The QString is 26 characters, but the part before the NUL has length 0, so a length check
    // through the engine would let a 26-character name pass a limit of 20.
    expectRefused({"a NUL hiding 25 characters in the console's name box", "Form2",
                   {{"T2", QString(QChar(0)) + QString(25, QLatin1Char('x'))}}, data::err::TypeConversion});
    expectRefused({"a NUL inside the console's name box", "Form2", {{"T2", QStringLiteral("甲") + QChar(0) + QStringLiteral("乙")}},
                   data::err::TypeConversion});
}

TEST(BadInput, AConversionMessageStaysShort)
{
    // The message must stay within 300 characters even when the typed value is 100,000 digits
    // long, so it cannot quote the whole value.
    expectRefused({"100,000 digits in the console's mark box", "Form2", {{"T7", QString(100000, QLatin1Char('9'))}},
                   data::err::TypeConversion});
    expectRefused({"100,000 characters in the console's age box", "Form2", {{"T4", kHuge}}, data::err::TypeConversion});
}

TEST(BadInput, AnEmptyFileIsLeftEmpty)
{
    // An empty file must not be turned into a new database; expectCannotServe checks its hash and
    // the folder's file list.
    expectCannotServe({"empty", [](const QString& db) { return QFile::resize(db, 0); }});
    // A valid database file whose only table is unrelated; the default UnrecognizedFormat is
    // expected.
    expectCannotServe({"another program's database", [](const QString& db) {
                           return QFile::remove(db) && (exec(db, QStringLiteral("CREATE TABLE Notes (t TEXT)")), true);
                       }});
}

// Our table names alone do not make a database of ours: the columns are checked too, before
// anything is written.
TEST(BadInput, OurTableNamesWithOtherColumnsAreRefused)
{
    // Each schema keeps some or all of our table names but differs in its columns or in what Test3
    // is.
    const struct {
        const char* what;
        const char* schema;
    } cases[] = {
        {"other columns", "CREATE TABLE Test1 (a, b); CREATE TABLE Test2 (c); CREATE TABLE Test3 (d, e, f);"},
        {"a column renamed", "CREATE TABLE Test1 (SNo, name, sex, birthday); CREATE TABLE Test2 (SNo, CNo, mark); CREATE TABLE Test3 (CNo, class, xuefen);"},
        {"a column missing", "CREATE TABLE Test1 (SNo, name, sex, age); CREATE TABLE Test2 (SNo, CNo); CREATE TABLE Test3 (CNo, class, xuefen);"},
        {"a column more", "CREATE TABLE Test1 (SNo, name, sex, age); CREATE TABLE Test2 (SNo, CNo, mark); CREATE TABLE Test3 (CNo, class, xuefen, teacher);"},
        {"a view in a table's place", "CREATE TABLE Test1 (SNo, name, sex, age); CREATE TABLE Test2 (SNo, CNo, mark); CREATE TABLE Courses (CNo, class, xuefen); CREATE VIEW Test3 AS SELECT * FROM Courses;"},
    };
    for (const auto& c : cases) {
        const QString schema = QString::fromUtf8(c.schema);
        // The schema is captured by value because the lambda runs later, inside expectCannotServe.
        expectCannotServe({c.what, [schema](const QString& db) { return QFile::remove(db) && (exec(db, schema), true); }});
    }
}

// Table and column names in other letter cases, with the tables created in place of the removed
// file, must be taken as ours: the window opens quietly and shows the first student.
TEST(BadInput, ColumnNamesInAnotherCaseAreOurs)
{
    DataFolder folder;
    const QString db = folder.database();
    ASSERT_TRUE(QFile::remove(db));
    exec(db, QStringLiteral("CREATE TABLE TEST1 (sno TEXT PRIMARY KEY, NAME TEXT, Sex TEXT, AGE INTEGER);"
                            "CREATE TABLE test2 (SNO TEXT, cno TEXT, MARK REAL); CREATE TABLE Test3 (CNO TEXT, CLASS TEXT, XueFen REAL);"
                            "INSERT INTO TEST1 VALUES ('1001','张三','男',20);"));
    MessageBoxes boxes;
    auto window = openWindow(QStringLiteral("Test1"), db);
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.prompts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(box(window.get(), QStringLiteral("txtFields(1)"))->text(), QStringLiteral("张三"));
}

// Permissions, as a user other than root (root reads and writes whatever the bits say): the
// test runs again as "nobody" in a folder of its own, one case per child.
namespace {

// Tells the child process which case to run; unset, the child test skips.
constexpr const char* kPermissionCase = "QUENLO_PERMISSION_CASE";
// Carries the path of the database the child works on.
constexpr const char* kPermissionDb = "QUENLO_PERMISSION_DB";

// A failing chmod ends the calling helper, so a case never runs with modes that were not set.
void setMode(const QString& path, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString(); }

// The window shows the first row's name, with no message.
void expectShown(const char* windowName, const QString& db)
{
    // The T2 box is read in every window passed in, Form3 as well as Form2.
    SCOPED_TRACE(windowName);
    MessageBoxes boxes;
    auto window = openWindow(QString::fromLatin1(windowName), db);
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.prompts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(box(window.get(), QStringLiteral("T2"))->text(), QStringLiteral("张三"));
}

// The console renames the first student; the message shown, if any.
QString renameInConsole(const QString& db, const QString& name)
{
    MessageBoxes boxes;
    windows::Form2 console(db);
    box(&console, QStringLiteral("T2"))->setText(name);
    click(&console, "C4");
    // Every prompt joined by newlines; an empty string means no message was shown.
    return boxes.prompts().join(QLatin1Char('\n'));
}

} // namespace

TEST(PermissionChild, Case)
{
    const QString which = qEnvironmentVariable(kPermissionCase);
    // Skipped in a normal run; only PermissionsAsAnotherUser sets the variable, in the environment
    // of the child it starts.
    if (which.isEmpty())
        GTEST_SKIP() << "runs only as the child of a permission test";
    const QString db = qEnvironmentVariable(kPermissionDb);
    const QString folder = QFileInfo(db).absolutePath();
    if (which == QLatin1String("unreadable")) {
        // Mode 0 takes every permission away, the owner's included, and the child runs as that
        // owner.
        setMode(db, 0);
        for (const char* windowName : {"Form2", "Form3", "Test1"}) {
            SCOPED_TRACE(windowName);
            MessageBoxes boxes;
            auto window = openWindow(QString::fromLatin1(windowName), db);
            ASSERT_EQ(boxes.shown().size(), 1);
            const QString prompt = boxes.shown().value(0).prompt;
            EXPECT_TRUE(prompt.contains(data::describeError(data::err::NoPermission))) << prompt.toStdString();
            // The message must not read as a missing file, since the file is there but unreadable.
            EXPECT_FALSE(prompt.contains(QStringLiteral("找不到"))) << prompt.toStdString();
        }
    } else if (which == QLatin1String("read-only file")) {
        // The file is read-only but the folder stays writable.
        setMode(db, 0444);
        expectShown("Form3", db);
        expectShown("Form2", db);
        // Writing to the read-only file must be refused with one ReadOnly message.
        EXPECT_TRUE(renameInConsole(db, QStringLiteral("改名")).startsWith(data::describeError(data::err::ReadOnly)));
        // Made writable again: nothing left behind blocks a write, ours or another program's.
        setMode(db, 0644);
        EXPECT_EQ(renameInConsole(db, QStringLiteral("改名")), QString());
        EXPECT_EQ(sql(db, QStringLiteral("SELECT name FROM Test1 WHERE SNo='1001'")), QStringList{QStringLiteral("改名")});
        QProcess shell;
        // The sqlite3 command-line program writes the row back, proving no lock or leftover file
        // blocks another program either.
        shell.start(QStringLiteral("sqlite3"), {db, QStringLiteral("UPDATE Test1 SET name='张三' WHERE SNo='1001'")});
        ASSERT_TRUE(shell.waitForFinished(30000));
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    } else if (which == QLatin1String("read-only folder")) {
        // The file stays writable but no new file can be made in the folder, so a write that needs
        // one fails.
        setMode(folder, 0555);
        expectShown("Form3", db);
        expectShown("Form2", db);
        EXPECT_TRUE(renameInConsole(db, QStringLiteral("改名")).startsWith(data::describeError(data::err::ReadOnly)));
        // Once the folder is writable again the same rename must succeed with no message.
        setMode(folder, 0755);
        EXPECT_EQ(renameInConsole(db, QStringLiteral("改名")), QString());
    }
}

TEST(BadInput, PermissionsAsAnotherUser)
{
    // Root is needed to hand the folder to another user, and setpriv to start the child as that
    // user.
    if (geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "needs root and setpriv to run a child as another user";
    // The uid and gid the child runs as, also given as owner of the folder and database.
    constexpr uid_t kNobody = 65534;
    for (const char* which : {"unreadable", "read-only file", "read-only folder"}) {
        SCOPED_TRACE(which);
        QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("quenlo-permissions-XXXXXX")));
        const QString db = dir.filePath(QStringLiteral("test2.mdb"));
        data::Database::create(db);
        exec(db, sampleRowsSql());
        // Folds the log into the main file before the files change owner, so the child starts from
        // the one file it owns.
        exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        for (const QString& path : {dir.path(), db})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kPermissionCase), QLatin1String(which));
        env.insert(QLatin1String(kPermissionDb), db);
        // Its own HOME, so the child writes no settings into the parent's home folder.
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The parent's runtime folder belongs to root, not to the child's user.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Sets real and effective ids to kNobody and drops root's supplementary groups, then runs
        // this same test binary limited to the child test.
        child.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                                                QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                                                QStringLiteral("--gtest_filter=PermissionChild.Case")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray out = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        // An exit code of 0 also comes from a skipped test; the PASSED line shows the child test
        // actually ran.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    }
}

namespace {

// The engine's file system, failing every write (or every read) with a given code while set:
// a full disk or a failing one, for the engine as the program uses it.
class FailingDisk {
public:
    // Copies the default file system whole and replaces only xOpen, then registers the copy as the
    // new default, so every connection opened afterwards goes through it.
    FailingDisk()
    {
        s_real = sqlite3_vfs_find(nullptr);
        m_vfs = *s_real;
        m_vfs.zName = "failing-writes";
        // Each open file gets one block: the wrapper's sqlite3_file first, the real file's storage
        // right after it. On a 64-bit build a real size of N gives 8 + N bytes, with the real file
        // at offset 8, which is where File::real() points.
        m_vfs.szOsFile = int(sizeof(File)) + s_real->szOsFile;
        m_vfs.xOpen = &open;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    // Clears both failure codes, then makes the real file system the default again before
    // unregistering the copy. Connections opened through the copy point at m_vfs, so they must be
    // closed before this object is destroyed.
    ~FailingDisk()
    {
        s_fail = s_failReads = SQLITE_OK;
        sqlite3_vfs_register(s_real, 1);
        sqlite3_vfs_unregister(&m_vfs);
    }
    // Every write fails with the code until SQLITE_OK is set again. The codes are static because
    // the forwarding functions below capture nothing, so they are shared by every instance.
    void fail(int code) { s_fail = code; }
    void failReads(int code) { s_failReads = code; }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    // Steps from the engine's file to the real file stored after it in the same block.
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real(); }
    // Opens the real file in the space after the wrapper, then installs a table of methods that
    // forwards each call to the real file, failing reads and writes while a code is set.
    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
    {
        File* w = reinterpret_cast<File*>(f);
        const int rc = s_real->xOpen(s_real, name, w->real(), flags, outFlags);
        // With no methods set the engine does not call xClose, so a failed open leaves nothing to
        // close.
        if (rc != SQLITE_OK || !w->real()->pMethods) {
            w->base.pMethods = nullptr;
            return rc;
        }
        // One table serves every open file and is refilled from each file's real methods on each
        // open; the copy brings the real table's other fields, and iVersion is then set below.
        static sqlite3_io_methods methods;
        methods = *w->real()->pMethods;
        methods.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
        methods.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
            return s_failReads != SQLITE_OK ? s_failReads : real(f)->pMethods->xRead(real(f), b, n, o);
        };
        methods.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            return s_fail != SQLITE_OK ? s_fail : real(f)->pMethods->xWrite(real(f), b, n, o);
        };
        methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); };
        methods.xSync = [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); };
        methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); };
        methods.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
        methods.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
        methods.xCheckReservedLock = [](sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); };
        methods.xFileControl = [](sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); };
        methods.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
        methods.xDeviceCharacteristics = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
        methods.xShmMap = [](sqlite3_file* f, int i, int n, int e, void volatile** p) { return real(f)->pMethods->xShmMap(real(f), i, n, e, p); };
        methods.xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); };
        // xShmBarrier returns nothing, so this one forwards with no return value.
        methods.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
        methods.xShmUnmap = [](sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); };
        // No memory-mapped reads: every page goes through xRead.
        methods.iVersion = 2;
        w->base.pMethods = &methods;
        return rc;
    }
    static inline sqlite3_vfs* s_real = nullptr;
    static inline int s_fail = SQLITE_OK;
    static inline int s_failReads = SQLITE_OK;
    sqlite3_vfs m_vfs;
};

} // namespace

TEST(BadInput, AFullOrFailingDiskIsNamedAsSuchAndChangesNothing)
{
    const struct {
        const char* what;
        int code;
        int error;
    } cases[] = {{"a full disk", SQLITE_FULL, data::err::DiskFull}, {"a failing disk", SQLITE_IOERR_WRITE, data::err::IoError}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder folder(sampleRowsSql());
        const QString before = dump(folder.database());
        // Declared before the window, so the window's connection is closed before the file system
        // is unregistered.
        FailingDisk disk;
        MessageBoxes boxes;
        {
            windows::Form2 console(folder.database());
            // Set only after the window has opened, so opening reads and writes normally and only
            // the rename's write fails.
            disk.fail(c.code);
            box(&console, QStringLiteral("T2"))->setText(QStringLiteral("改名"));
            click(&console, "C4");
            // Cleared before the window closes, so whatever it writes on closing succeeds.
            disk.fail(SQLITE_OK);
        }
        ASSERT_EQ(boxes.shown().size(), 1) << boxes.prompts().join(QLatin1Char('\n')).toStdString();
        const QString prompt = boxes.shown().value(0).prompt;
        EXPECT_TRUE(prompt.startsWith(data::describeError(c.error))) << prompt.toStdString();
        // Three or more Latin letters in a row would mean the engine's own English message leaked
        // into the prompt.
        EXPECT_FALSE(prompt.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}")))) << "the engine's own words: " << prompt.toStdString();
        // The database stays whole, and the failed write left every row as it was.
        EXPECT_EQ(sql(folder.database(), QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
        EXPECT_EQ(dump(folder.database()), before);
    }
}

// A view's first rows are read ahead once the event loop runs after opening. A failing disk
// then is told by the view's next action that needs its keyset, and fails no write elsewhere.
TEST(BadInput, AFailedReadAfterOpeningIsToldByTheViewsNextMoveAndFailsNoOtherWrite)
{
    // 3000 students made by a recursive query, each with a mark in C1, so the view holds far more
    // rows than a first read takes.
    DataFolder folder(QStringLiteral(
        "INSERT INTO Test3 VALUES ('C1','数学',4);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<3000) "
        "INSERT INTO Test1 SELECT 'S'||i, '学生', '男', 20 FROM n;"
        "INSERT INTO Test2 SELECT SNo, 'C1', 80 FROM Test1;"));
    const QString db = folder.database();
    // Declared before both recordsets, so they are destroyed first and close their files while the
    // wrapper is still registered.
    FailingDisk disk;
    data::Recordset view(data::Database::open(db), gradeViewSql(), true);
    data::Recordset students(data::Database::open(db), QStringLiteral("Test1"), false);
    disk.failReads(SQLITE_IOERR_READ);
    // Reads fail only while the event loop runs, which is when the view reads ahead.
    QCoreApplication::processEvents();
    disk.failReads(SQLITE_OK);
    // The table's own recordset must still write: the failed read belongs to the view alone.
    // Exactly one row must then hold age 30.
    EXPECT_EQ(dataErrorOf([&] { students.writeRow({{students.fieldIndex(QStringLiteral("age")), QStringLiteral("30")}}); }), 0);
    EXPECT_EQ(sql(db, QStringLiteral("SELECT count(*) FROM Test1 WHERE age=30")), QStringList{QStringLiteral("1")});
    // The failure kept from the read ahead is told here, by the first move that needs the whole
    // keyset.
    EXPECT_EQ(dataErrorOf([&] { view.MoveLast(); }), data::err::IoError);
    // Told once: the rows read before the failure can still be moved over.
    EXPECT_EQ(dataErrorOf([&] { view.MoveFirst(); }), 0);
    // Back on the first row, position 0.
    EXPECT_EQ(view.AbsolutePosition(), 0);
}
