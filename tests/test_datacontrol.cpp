/*
 * Drives a data control bound to line edits over a temporary database and checks, for each action,
 * which events fire, what the database holds when they fire, where the current row ends up and
 * what the boxes show. Rig builds the window, binds one box per field and logs validate,
 * reposition and error events together with the stored names at that moment, so the log order
 * shows whether a write fell before or after an event. Tests act through the recordset, through
 * the strip's arrow buttons or through unload, and compare error numbers returned by call() with
 * the expected ones. MessageBoxes collects the messages the control would display. The later tests
 * cover a second control on the same file, a read-only view over three tables, and view rows whose
 * underlying rows were replaced.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <data/DataControl.h>
#include <data/Database.h>
#include <gtest/gtest.h>
#include <support/DataFixture.h>
#include <support/Harness.h>

using namespace data;
using namespace testing_support;

namespace {

// Values in column order SNo, name, sex, age, giving names 甲, 乙, 丙 in rowid order.
const char* const kOneRow = "INSERT INTO Test1 VALUES ('1','甲','男',20);";
const char* const kThreeRows = "INSERT INTO Test1 VALUES ('1','甲','男',20),('2','乙','女',19),('3','丙','男',21);";

// A window with Data1 over a record source and one box per bound column; every event is
// logged with what the database holds at that moment, so the log shows where each write fell.
struct Rig {
    DataFolder folder;
    QWidget window;
    DataControl* data1 = nullptr;
    QVector<QLineEdit*> boxes;
    QStringList log;
    // Handed back from the error event; with 1 the control shows its own message, with 0 it shows
    // none, as the arrow test checks after setting 0.
    int response = 1;
    // Supplies the bracketed stored names in the validate line; it defaults to names().
    std::function<QString()> stored;

    Rig(const QString& rows, const QString& source, const QStringList& fields, bool readOnly = false)
        : folder(rows)
    {
        data1 = new DataControl(&window);
        data1->setDatabaseName(folder.database());
        data1->setRecordSource(source);
        data1->setReadOnly(readOnly);
        for (const QString& f : fields) {
            auto* box = new QLineEdit(&window);
            box->setObjectName(f);
            data1->bind(box, f);
            boxes << box;
        }
        stored = [this] { return names(); };
        data1->onValidate([this](int& Action, int& Save) {
            // The names are read inside the event, before any write the action performs, so a
            // typed change shows up in the log only in the later reposition line.
            log << QStringLiteral("validate %1 %2 [%3]").arg(Action).arg(Save).arg(stored());
        });
        data1->onReposition([this] {
            // Logs the position, the first box's text (the name box with kStudentFields) and the
            // stored names.
            log << QStringLiteral("reposition %1 %2 [%3]").arg(position()).arg(boxes[0]->text(), stored());
        });
        data1->onError([this](int DataErr, int& Response) {
            log << QStringLiteral("error %1").arg(DataErr);
            Response = response;
        });
    }
    QString names() const
    {
        // Names in rowid order, comma-joined, with a NULL name shown as '-'; an empty table gives
        // an empty string, not NULL.
        return sql(folder.database(), QStringLiteral("SELECT coalesce(group_concat(coalesce(name,'-'),','),'') FROM (SELECT name FROM Test1 ORDER BY rowid)")).value(0);
    }
    // -9 marks a closed control, distinct from the -1 of no current row.
    int position() { return data1->isOpen() ? data1->Recordset().AbsolutePosition() : -9; }
    QLineEdit* box(const QString& name)
    {
        for (auto* b : boxes)
            if (b->objectName() == name)
                return b;
        return nullptr;
    }
    // The strip's arrow buttons are found by object name, such as "Next".
    void click(const char* arrow) { QTest::mouseClick(data1->findChild<QToolButton*>(QLatin1String(arrow)), Qt::LeftButton); }
    // dataErrorOf yields the error number raised by f, and 0 when it raises none, as the zero
    // failures in the case table show.
    int call(const std::function<void()>& f) { return dataErrorOf(f); }
};

// Types text as key presses (QTest::keyClicks takes ASCII only).
void type(QLineEdit* box, const QString& text)
{
    for (QChar ch : text) {
        // Each character goes in as a key press, so the edit changes the way user typing does
        // rather than through setText.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(box, &press);
    }
}

// name comes first so that boxes[0], the box the logs and typed cases use, is the name box.
const QStringList kStudentFields = {QStringLiteral("name"), QStringLiteral("SNo"), QStringLiteral("sex"), QStringLiteral("age")};

} // namespace

// Each operation on empty, one-row and three-row tables, with and without a typed change
// ("新" in the name box of the first row): the exact events, where the write falls, the result.
TEST(DataControl, EventsAndWritesOfEachOperation)
{
    struct Case {
        const char* rows;
        bool typed;
        const char* op;
        int failure;
        QStringList log;
        const char* after; // names stored afterwards
    };
    // Validate actions read from these rows: MoveFirst 1, MoveNext 3, MoveLast 4, AddNew 5, Delete
    // 7, Bookmark 9, unload 11, with Save 1 only when typed. With one row, typed, MoveNext:
    // validate still sees [甲], the write makes it 新, then reposition reports -1 with an empty box.
    // A typed Delete removes the row without writing the edit.
    const Case cases[] = {
        {"", false, "open", 0, {"reposition -1  []"}, ""},
        {"", false, "MoveFirst", 3021, {}, ""},
        {"", false, "MoveLast", 3021, {}, ""},
        {"", false, "MoveNext", 3021, {}, ""},
        {"", false, "AddNew", 0, {"validate 5 0 []", "reposition -1  []"}, ""},
        {"", false, "Delete", 3021, {}, ""},
        {"", false, "UpdateRecord", 3021, {}, ""},
        {"", false, "Refresh", 0, {"reposition -1  []"}, ""},
        {"", false, "unload", 0, {"validate 11 0 []"}, ""},
        {kOneRow, false, "open", 0, {"reposition 0 甲 [甲]"}, "甲"},
        {kOneRow, false, "MoveFirst", 0, {"validate 1 0 [甲]", "reposition 0 甲 [甲]"}, "甲"},
        {kOneRow, false, "MoveNext", 0, {"validate 3 0 [甲]", "reposition -1  [甲]"}, "甲"},
        {kOneRow, false, "Delete", 0, {"validate 7 0 [甲]"}, ""},
        {kOneRow, false, "UpdateRecord", 0, {}, "甲"},
        {kOneRow, true, "MoveLast", 0, {"validate 4 1 [甲]", "reposition 0 新 [新]"}, "新"},
        {kOneRow, true, "MoveNext", 0, {"validate 3 1 [甲]", "reposition -1  [新]"}, "新"},
        {kOneRow, true, "AddNew", 0, {"validate 5 1 [甲]", "reposition -1  [新]"}, "新"},
        {kOneRow, true, "Delete", 0, {"validate 7 1 [甲]"}, ""},
        {kOneRow, true, "UpdateRecord", 0, {}, "新"},
        {kOneRow, true, "Refresh", 0, {"reposition 0 甲 [甲]"}, "甲"},
        {kOneRow, true, "unload", 0, {"validate 11 1 [甲]"}, "新"},
        {kThreeRows, false, "MoveLast", 0, {"validate 4 0 [甲,乙,丙]", "reposition 2 丙 [甲,乙,丙]"}, "甲,乙,丙"},
        {kThreeRows, true, "MoveNext", 0, {"validate 3 1 [甲,乙,丙]", "reposition 1 乙 [新,乙,丙]"}, "新,乙,丙"},
        {kThreeRows, true, "Delete", 0, {"validate 7 1 [甲,乙,丙]"}, "乙,丙"},
        {kThreeRows, false, "Bookmark", 0, {"validate 9 0 [甲,乙,丙]", "reposition 0 甲 [甲,乙,丙]"}, "甲,乙,丙"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + (c.typed ? " typed, rows: " : ", rows: ") + c.rows);
        Rig rig(QString::fromUtf8(c.rows), QStringLiteral("Test1"), kStudentFields);
        MessageBoxes boxes;
        rig.data1->open();
        const QString op = QLatin1String(c.op);
        // For open the events of open itself are the subject; every other case starts from an
        // empty log.
        if (op != QLatin1String("open"))
            rig.log.clear();
        if (c.typed) {
            rig.boxes[0]->clear();
            type(rig.boxes[0], QStringLiteral("新"));
        }
        int failure = 0;
        if (op == QLatin1String("UpdateRecord"))
            failure = rig.call([&] { rig.data1->UpdateRecord(); });
        else if (op == QLatin1String("Refresh"))
            failure = rig.call([&] { rig.data1->Refresh(); });
        else if (op == QLatin1String("unload"))
            EXPECT_TRUE(rig.data1->unload());
        else if (op != QLatin1String("open"))
            failure = rig.call([&] {
                Recordset& rs = rig.data1->Recordset();
                if (op == QLatin1String("MoveFirst")) rs.MoveFirst();
                if (op == QLatin1String("MoveLast")) rs.MoveLast();
                if (op == QLatin1String("MoveNext")) rs.MoveNext();
                if (op == QLatin1String("AddNew")) rs.AddNew();
                if (op == QLatin1String("Delete")) rs.Delete();
                if (op == QLatin1String("Bookmark")) rs.setBookmark(rs.Bookmark());
            });
        EXPECT_EQ(failure, c.failure);
        QStringList expected;
        for (const QString& line : c.log)
            expected << line;
        EXPECT_EQ(rig.log, expected);
        EXPECT_EQ(rig.names(), QString::fromUtf8(c.after));
        EXPECT_TRUE(boxes.shown().isEmpty()) << "a handler's call never reaches the error event";
    }
}

TEST(DataControl, AfterDeleteNoRowIsUsableUntilAMove)
{
    Rig rig(QString::fromUtf8(kThreeRows), QStringLiteral("Test1"), kStudentFields);
    rig.data1->open();
    Recordset& rs = rig.data1->Recordset();
    rs.MoveNext();
    // The comma operator moves to the third row first and then takes its bookmark.
    const RowBookmark third = (rs.MoveNext(), rs.Bookmark());
    rs.MoveFirst();
    rs.Delete();
    EXPECT_EQ(rs.AbsolutePosition(), -1);
    // With the current row deleted, reading a field, deleting again and taking a bookmark all fail
    // with RowDeleted.
    EXPECT_EQ(rig.call([&] { rs.text(0); }), err::RowDeleted);
    EXPECT_EQ(rig.call([&] { rs.Delete(); }), err::RowDeleted);
    EXPECT_EQ(rig.call([&] { rs.Bookmark(); }), err::RowDeleted);
    // Typing into the deleted row's boxes writes nothing and does not stop the move.
    rig.boxes[0]->setText(QStringLiteral("新"));
    rs.MoveNext();
    EXPECT_EQ(rig.boxes[0]->text(), QStringLiteral("乙"));
    // The move from the deleted first row reaches 乙, now the first live row, hence position 0.
    EXPECT_EQ(rs.AbsolutePosition(), 0);
    // A bookmark outlives the delete of another row; a deleted row's bookmark is refused.
    rs.setBookmark(third);
    EXPECT_EQ(rs.AbsolutePosition(), 1);
    EXPECT_EQ(rig.call([&] { rs.setBookmark(0); }), err::RowDeleted);
    EXPECT_EQ(rig.call([&] { rs.setBookmark(99); }), err::InvalidBookmark);
    // Deleting the last row leaves EOF after the move.
    rs.Delete();
    rs.MoveNext();
    EXPECT_TRUE(rs.EOF_());
    EXPECT_EQ(rig.names(), QStringLiteral("乙"));
}

TEST(DataControl, AddNewThenUpdateAndBookmarkMakesTheNewRowCurrent)
{
    Rig rig(QString::fromUtf8(kThreeRows), QStringLiteral("Test1"), kStudentFields);
    rig.data1->open();
    Recordset& rs = rig.data1->Recordset();
    // Before any write there is nothing for LastModified to name.
    EXPECT_EQ(rig.call([&] { rs.LastModified(); }), err::NoCurrentRecord);
    rs.AddNew();
    EXPECT_TRUE(rs.isNewRow());
    EXPECT_EQ(rs.AbsolutePosition(), -1);
    rig.box(QStringLiteral("SNo"))->setText(QStringLiteral("4"));
    rig.box(QStringLiteral("name"))->setText(QStringLiteral("丁"));
    // The padded age is stored trimmed and reloaded into the box as "22".
    rig.box(QStringLiteral("age"))->setText(QStringLiteral(" 22 "));
    rig.log.clear();
    rig.data1->UpdateRecord();
    rs.setBookmark(rs.LastModified());
    // Jumping to the bookmark runs validate with the bookmark action and repositions on the new
    // row as the fourth, at position 3.
    EXPECT_EQ(rig.log, (QStringList{QStringLiteral("validate 9 0 [甲,乙,丙,丁]"), QStringLiteral("reposition 3 丁 [甲,乙,丙,丁]")}));
    EXPECT_EQ(rig.box(QStringLiteral("age"))->text(), QStringLiteral("22"));
    // sex has no bound box, so the added row stores NULL there.
    EXPECT_EQ(sql(rig.folder.database(), QStringLiteral("SELECT * FROM Test1 WHERE SNo='4'")), QStringList{QStringLiteral("4|丁|NULL|22")});
    // The new row joined the end of the keyset: the next move from it is EOF.
    rs.MoveNext();
    EXPECT_TRUE(rs.EOF_());
    // An untouched new row is dropped at the next move, and the move goes on from where AddNew began.
    rs.MoveFirst();
    rs.AddNew();
    rs.MoveNext();
    EXPECT_EQ(rig.boxes[0]->text(), QStringLiteral("乙"));
    EXPECT_EQ(sql(rig.folder.database(), QStringLiteral("SELECT count(*) FROM Test1")), QStringList{QStringLiteral("4")});
}

// The strip's arrows stop at either end; their failures go to the error event, whose
// Response decides whether the control shows its own message.
TEST(DataControl, ArrowsStopAtTheEndsAndReportFailuresThroughTheErrorEvent)
{
    Rig rig(QString::fromUtf8(kThreeRows), QStringLiteral("Test1"), kStudentFields);
    MessageBoxes boxes;
    rig.data1->open();
    // Previous on the first row stays at position 0 without a message.
    rig.click("Previous");
    EXPECT_EQ(rig.position(), 0);
    rig.click("Last");
    rig.click("Next");
    EXPECT_EQ(rig.position(), 2);
    EXPECT_EQ(rig.boxes[0]->text(), QStringLiteral("丙"));
    rig.click("First");
    EXPECT_EQ(rig.position(), 0);
    EXPECT_TRUE(boxes.shown().isEmpty());

    // A duplicate key at the move: the row stays current with what was typed.
    rig.box(QStringLiteral("SNo"))->setText(QStringLiteral("2"));
    rig.log.clear();
    rig.click("Next");
    EXPECT_EQ(rig.log, (QStringList{QStringLiteral("validate 3 1 [甲,乙,丙]"), QStringLiteral("error 3022")}));
    EXPECT_EQ(rig.position(), 0);
    EXPECT_EQ(rig.box(QStringLiteral("SNo"))->text(), QStringLiteral("2"));
    ASSERT_EQ(boxes.shown().size(), 1);
    // A box without a label: the field goes by its column's name.
    EXPECT_EQ(boxes.shown()[0].prompt, describeError(err::DuplicateKey) + QStringLiteral("（SNo）"));
    // With Response 0 the same failure at Last adds no message, and the stored keys stay 1,2,3.
    rig.response = 0;
    rig.click("Last");
    EXPECT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(sql(rig.folder.database(), QStringLiteral("SELECT SNo FROM Test1 ORDER BY rowid")).join(QLatin1Char(',')), QStringLiteral("1,2,3"));
}

// At either end the arrows that point past it make a move that stays: validate once with the
// arrow's action, the write of a changed row, one reposition on the same row, nothing between.
TEST(DataControl, ArrowsAtAnEndStayOnTheRow)
{
    struct Case {
        const char* arrow;
        bool atLast;
        int action;
    } cases[] = {
        {"Next", true, action::MoveNext},
        {"Last", true, action::MoveLast},
        {"Previous", false, action::MovePrevious},
        {"First", false, action::MoveFirst},
    };
    for (const Case& c : cases) {
        for (bool typed : {false, true}) {
            SCOPED_TRACE(std::string(c.arrow) + (c.atLast ? " at the last row" : " at the first row") +
                         (typed ? ", typed" : ""));
            Rig rig(QString::fromUtf8(kThreeRows), QStringLiteral("Test1"), kStudentFields);
            MessageBoxes boxes;
            rig.data1->open();
            if (c.atLast)
                rig.data1->Recordset().MoveLast();
            // Index of the row the arrow should stay on: 2 at the last row, 0 at the first.
            const int at = c.atLast ? 2 : 0;
            if (typed) {
                rig.boxes[0]->clear();
                type(rig.boxes[0], QStringLiteral("新"));
            }
            const QString shown = rig.boxes[0]->text();
            QStringList after{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
            // When typed, the expected stored names carry the typed name at that row, since the
            // staying move still writes it.
            after[at] = shown;
            rig.log.clear();
            rig.click(c.arrow);
            EXPECT_EQ(rig.log, (QStringList{QStringLiteral("validate %1 %2 [甲,乙,丙]").arg(c.action).arg(typed ? 1 : 0),
                                            QStringLiteral("reposition %1 %2 [%3]").arg(at).arg(shown, after.join(QLatin1Char(',')))}));
            EXPECT_EQ(rig.names(), after.join(QLatin1Char(',')));
            EXPECT_EQ(rig.position(), at);
            // The write at the staying move leaves the row clean.
            EXPECT_FALSE(rig.data1->isDirty());
            EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.prompts().join(QLatin1Char('\n')).toStdString();
            // Pressed again, the same.
            rig.log.clear();
            rig.click(c.arrow);
            // A second press again gives exactly one validate and one reposition.
            EXPECT_EQ(rig.log.size(), 2);
            EXPECT_EQ(rig.position(), at);
        }
    }

    // A single row is both ends: every arrow stays on it.
    Rig rig(QString::fromUtf8(kOneRow), QStringLiteral("Test1"), kStudentFields);
    rig.data1->open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arrow) + " on the only row");
        rig.log.clear();
        rig.click(c.arrow);
        EXPECT_EQ(rig.log, (QStringList{QStringLiteral("validate %1 0 [甲]").arg(c.action), QStringLiteral("reposition 0 甲 [甲]")}));
    }
}

TEST(DataControl, ArrowsOnAnEmptySourceDoNothing)
{
    Rig rig(QString(), QStringLiteral("Test1"), kStudentFields);
    MessageBoxes boxes;
    rig.data1->open();
    rig.log.clear();
    for (const char* arrow : {"First", "Previous", "Next", "Last"})
        rig.click(arrow);
    EXPECT_TRUE(rig.log.isEmpty());
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST(DataControl, AFailedWriteAtUnloadKeepsTheWindowOpenWithWhatWasTyped)
{
    Rig rig(QString::fromUtf8(kOneRow), QStringLiteral("Test1"), kStudentFields);
    MessageBoxes boxes;
    rig.data1->open();
    // Text that is not a number makes the save at unload fail with 3421.
    rig.box(QStringLiteral("age"))->setText(QStringLiteral("二十"));
    rig.log.clear();
    // unload returns false on the failed write, the control stays open and the typed text is kept;
    // once the age is valid the second unload writes 30 and closes.
    EXPECT_FALSE(rig.data1->unload());
    EXPECT_EQ(rig.log, (QStringList{QStringLiteral("validate 11 1 [甲]"), QStringLiteral("error 3421")}));
    EXPECT_TRUE(rig.data1->isOpen());
    EXPECT_EQ(rig.box(QStringLiteral("age"))->text(), QStringLiteral("二十"));
    rig.box(QStringLiteral("age"))->setText(QStringLiteral("30"));
    EXPECT_TRUE(rig.data1->unload());
    EXPECT_FALSE(rig.data1->isOpen());
    EXPECT_EQ(sql(rig.folder.database(), QStringLiteral("SELECT age FROM Test1")), QStringList{QStringLiteral("30")});
}

TEST(DataControl, ASourceThatCannotOpenReportsOnceAndEveryCallFailsCleanly)
{
    struct Case {
        const char* name;
        bool removeFile;
        const char* source;
        int number;
    } cases[] = {
        {"missing file", true, "Test1", err::FileNotFound},
        {"unknown table", false, "Test9", err::SourceNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(QString::fromUtf8(kOneRow), QLatin1String(c.source), {QStringLiteral("name")});
        // The file is removed after Rig has created it but before open.
        if (c.removeFile)
            QFile::remove(rig.folder.database());
        MessageBoxes boxes;
        // The failure is reported once through the error event and once as a shown message, and
        // the control stays closed.
        rig.data1->open();
        EXPECT_EQ(rig.log, QStringList{QStringLiteral("error %1").arg(c.number)});
        EXPECT_EQ(boxes.shown().size(), 1);
        EXPECT_FALSE(rig.data1->isOpen());
        EXPECT_EQ(rig.call([&] { rig.data1->Recordset(); }), err::ObjectClosed);
        EXPECT_EQ(rig.call([&] { rig.data1->UpdateRecord(); }), err::ObjectClosed);
        // Refresh tries to open again and fails with the same number as open, whereas calls
        // needing an open recordset fail with ObjectClosed.
        EXPECT_EQ(rig.call([&] { rig.data1->Refresh(); }), c.number);
        rig.click("Next");
        EXPECT_EQ(rig.log.last(), QStringLiteral("error %1").arg(err::ObjectClosed));
        EXPECT_TRUE(rig.data1->unload());
    }
}

TEST(DataControl, ReadOnlyWritesNothingAndRefusesHandlerWrites)
{
    // The source is a leading line break followed by the view's SQL, and only the name column is
    // bound.
    Rig rig(QString::fromUtf8(kThreeRows), QStringLiteral("\r\n") + gradeViewSql(),
            {QStringLiteral("name")}, true);
    // Marks and a course are added so that the view has rows.
    exec(rig.folder.database(), QStringLiteral("INSERT INTO Test3 VALUES ('C1','数学',4); INSERT INTO Test2 VALUES ('1','C1',90),('2','C1',80);"));
    MessageBoxes boxes;
    rig.data1->open();
    Recordset& rs = rig.data1->Recordset();
    rig.boxes[0]->clear();
    rig.log.clear();
    rs.MoveNext();
    // Clearing the name counts as a change (Save 1) at the move, yet no name in the table changes.
    EXPECT_EQ(rig.log, (QStringList{QStringLiteral("validate 3 1 [甲,乙,丙]"), QStringLiteral("reposition 1 乙 [甲,乙,丙]")}));
    rig.boxes[0]->clear();
    EXPECT_EQ(rig.call([&] { rs.AddNew(); }), err::ReadOnly);
    EXPECT_EQ(rig.call([&] { rs.Delete(); }), err::ReadOnly);
    EXPECT_EQ(rig.call([&] { rig.data1->UpdateRecord(); }), err::ReadOnly);
    EXPECT_TRUE(rig.data1->unload());
    EXPECT_EQ(rig.names(), QStringLiteral("甲,乙,丙"));
    EXPECT_TRUE(boxes.shown().isEmpty());
}

// Two data controls on one file: what one writes, the other shows when the row becomes
// current again; a row that the other deleted fails cleanly, and the next move goes on.
TEST(DataControl, TwoControlsSeeEachOthersWritesWhenARowBecomesCurrent)
{
    Rig a(QString::fromUtf8(kThreeRows), QStringLiteral("Test1"), kStudentFields);
    // A second control on the same file with only a name box.
    DataControl b(&a.window, QStringLiteral("Data2"));
    auto* name = new QLineEdit(&a.window);
    b.setDatabaseName(a.folder.database());
    b.setRecordSource(QStringLiteral("Test1"));
    b.bind(name, QStringLiteral("name"));
    a.data1->open();
    b.open();
    Recordset& ra = a.data1->Recordset();
    Recordset& rb = b.Recordset();
    rb.MoveNext();
    name->setText(QStringLiteral("改"));
    // The move away from 乙 writes the typed name, and a's move onto that row shows 改.
    rb.MoveNext(); // writes 乙 → 改
    ra.MoveNext();
    EXPECT_EQ(a.boxes[0]->text(), QStringLiteral("改"));

    // Only changed columns are written: a's stale age does not overwrite b's newer one.
    a.box(QStringLiteral("age"))->setText(QStringLiteral("50"));
    rb.MovePrevious();
    name->setText(QStringLiteral("又改"));
    b.UpdateRecord();
    // a's move saves only the age it changed; b's newer name stays, giving 又改|50.
    ra.MoveFirst();
    EXPECT_EQ(sql(a.folder.database(), QStringLiteral("SELECT name, age FROM Test1 WHERE SNo='2'")), QStringList{QStringLiteral("又改|50")});

    // Rows deleted elsewhere.
    exec(a.folder.database(), QStringLiteral("DELETE FROM Test1 WHERE SNo IN ('1','2')"));
    a.boxes[0]->setText(QStringLiteral("写不进"));
    a.log.clear();
    // The write fails with RowDeleted and leaves no current row.
    EXPECT_EQ(a.call([&] { a.data1->UpdateRecord(); }), err::RowDeleted);
    EXPECT_EQ(ra.AbsolutePosition(), -1);
    EXPECT_EQ(a.call([&] { ra.MoveNext(); }), err::RowDeleted);
    // The move still runs validate and reposition, but fails with RowDeleted because the next row
    // it reaches, SNo 2, was deleted too; the move after that reaches 丙 at position 0.
    EXPECT_EQ(a.log, (QStringList{QStringLiteral("validate 3 1 [丙]"), QStringLiteral("reposition -1  [丙]")}));
    ra.MoveNext();
    EXPECT_EQ(a.boxes[0]->text(), QStringLiteral("丙"));
    EXPECT_EQ(ra.AbsolutePosition(), 0);

    // Rows added elsewhere appear after Refresh.
    exec(a.folder.database(), QStringLiteral("INSERT INTO Test1 VALUES ('9','新来','女',18)"));
    // The row inserted elsewhere is not counted until Refresh reloads the row set.
    EXPECT_EQ(ra.recordCount(), 1);
    a.data1->Refresh();
    EXPECT_EQ(a.data1->Recordset().recordCount(), 2);
}

TEST(DataControl, ValidateCancelStopsTheAction)
{
    Rig rig(QString::fromUtf8(kThreeRows), QStringLiteral("Test1"), kStudentFields);
    // Setting Action to 0 cancels every action that runs validate.
    rig.data1->onValidate([](int& Action, int&) { Action = 0; });
    MessageBoxes boxes;
    rig.data1->open();
    rig.boxes[0]->setText(QStringLiteral("新"));
    // The cancelled move raises Cancelled; the arrow and unload are stopped too, without a
    // message, and nothing is written.
    EXPECT_EQ(rig.call([&] { rig.data1->Recordset().MoveNext(); }), err::Cancelled);
    rig.click("Next");
    EXPECT_FALSE(rig.data1->unload());
    EXPECT_EQ(rig.position(), 0);
    EXPECT_EQ(rig.names(), QStringLiteral("甲,乙,丙"));
    EXPECT_TRUE(boxes.shown().isEmpty());
}

namespace {

// Two students, two courses, three marks; the view's last row is 1002/C2, on the rowids
// 2, 3 and 2 of Test1, Test2 and Test3.
const char* const kThreeMarks =
    "INSERT INTO Test1 VALUES ('1001','张三','男',20),('1002','李四','女',19);"
    "INSERT INTO Test3 VALUES ('C1','高等数学',4),('C2','大学英语',3);"
    "INSERT INTO Test2 VALUES ('1001','C1',90),('1002','C1',85),('1002','C2',70);";

// Deletes and adds rows so that the new ones take the rowids of the deleted ones.
struct Replacement {
    const char* what;
    std::function<void(const QString& db)> run;
};

// The sqlite3 shell: another process changing the file.
void inAnotherProcess(const QString& db, const char* statements)
{
    // Runs the sqlite3 program found on the path with the file and the statements, and requires
    // exit code 0.
    ASSERT_EQ(QProcess::execute(QStringLiteral("sqlite3"), {db, QString::fromUtf8(statements)}), 0);
}

// Each entry removes a row under the view's last row (1002/C2) and inserts another into the same
// table, either through a data control in this process or through the sqlite3 program.
const Replacement kReplacements[] = {
    {"the mark editor deletes the last mark and adds 1001/C2",
     [](const QString& db) {
         QWidget window;
         DataControl marks(&window);
         marks.setDatabaseName(db);
         marks.setRecordSource(QStringLiteral("Test2"));
         QLineEdit* boxes[3];
         const char* const fields[] = {"SNo", "CNo", "mark"};
         for (int f = 0; f < 3; ++f)
             marks.bind(boxes[f] = new QLineEdit(&window), QLatin1String(fields[f]));
         marks.open();
         Recordset& rs = marks.Recordset();
         // The last mark is removed, then a new mark is saved by UpdateRecord through the added
         // row.
         rs.MoveLast();
         rs.Delete();
         rs.AddNew();
         boxes[0]->setText(QStringLiteral("1001"));
         boxes[1]->setText(QStringLiteral("C2"));
         boxes[2]->setText(QStringLiteral("50"));
         marks.UpdateRecord();
     }},
    {"another process deletes the last mark and adds 1001/C2",
     [](const QString& db) { inAnotherProcess(db, "DELETE FROM Test2 WHERE SNo='1002' AND CNo='C2'; INSERT INTO Test2 VALUES ('1001','C2',50);"); }},
    {"another process deletes the student 1002 and adds 1003",
     [](const QString& db) { inAnotherProcess(db, "DELETE FROM Test1 WHERE SNo='1002'; INSERT INTO Test1 VALUES ('1003','王五','男',21);"); }},
    {"another process deletes the course C2 and adds C3",
     [](const QString& db) { inAnotherProcess(db, "DELETE FROM Test3 WHERE CNo='C2'; INSERT INTO Test3 VALUES ('C3','物理',2);"); }},
};

// Columns present in two tables are qualified with their table name.
const QStringList kViewFields = {QStringLiteral("Test1.SNo"), QStringLiteral("name"), QStringLiteral("Test2.CNo"),
                                 QStringLiteral("mark"), QStringLiteral("class")};

QStringList everyRow(const QString& db)
{
    // Every row of the three tables with its rowid, compared before and after the edits to show
    // that nothing was written.
    return sql(db, QStringLiteral("SELECT 'Test1',rowid,* FROM Test1")) + sql(db, QStringLiteral("SELECT 'Test2',rowid,* FROM Test2"))
        + sql(db, QStringLiteral("SELECT 'Test3',rowid,* FROM Test3"));
}

} // namespace

// A view row whose rows were deleted and whose rowids were then taken by new rows, in this
// process or another: the view holds the rows it selected, so that row reads as deleted (never
// as a row put together from the new ones), and an edit of it reaches no row.
TEST(DataControl, AViewRowWhoseRowidsNowNameOtherRowsReadsAsDeleted)
{
    for (const Replacement& other : kReplacements) {
        for (const bool readOnly : {false, true}) {
            SCOPED_TRACE(std::string(other.what) + (readOnly ? ", query window" : ", console"));
            // Not current when its rows are replaced: reaching it fails.
            {
                // The replacement runs while the first row is current, so the view row is reached
                // only afterwards.
                Rig rig(QString::fromUtf8(kThreeMarks), gradeViewSql(), kViewFields, readOnly);
                rig.data1->open();
                MessageBoxes boxes;
                other.run(rig.folder.database());
                const QStringList stored = everyRow(rig.folder.database());
                // Requires that Test2 still has a row with rowid 3 after the replacement.
                ASSERT_NE(sql(rig.folder.database(), QStringLiteral("SELECT count(*) FROM Test2 WHERE rowid=3")), QStringList{QStringLiteral("0")});
                rig.log.clear();
                rig.click("Last");
                // Reaching the replaced row gives exactly one RowDeleted error and the deleted-row
                // message, with no current row and blank boxes.
                EXPECT_EQ(rig.log.filter(QStringLiteral("error")), QStringList{QStringLiteral("error %1").arg(err::RowDeleted)});
                EXPECT_EQ(boxes.prompts(), QStringList{QStringLiteral("记录已被删除。")});
                EXPECT_EQ(rig.position(), -1);
                for (QLineEdit* box : rig.boxes)
                    EXPECT_EQ(box->text(), QString()) << box->objectName().toStdString();
                rig.box(QStringLiteral("mark"))->setText(QStringLiteral("60"));
                rig.box(QStringLiteral("name"))->setText(QStringLiteral("改"));
                // Editing that row fails with ReadOnly for the read-only control and RowDeleted
                // otherwise; the First arrow still reaches 1001, and every table is unchanged.
                EXPECT_EQ(rig.call([&] { rig.data1->UpdateRecord(); }), readOnly ? err::ReadOnly : err::RowDeleted);
                rig.click("First");
                EXPECT_EQ(rig.box(QStringLiteral("Test1.SNo"))->text(), QStringLiteral("1001"));
                EXPECT_EQ(everyRow(rig.folder.database()), stored);
            }
            // Current when its rows are replaced: an edit of it reaches no row.
            if (!readOnly) {
                Rig rig(QString::fromUtf8(kThreeMarks), gradeViewSql(), kViewFields);
                rig.data1->open();
                MessageBoxes boxes;
                rig.click("Last");
                ASSERT_EQ(rig.box(QStringLiteral("Test2.CNo"))->text(), QStringLiteral("C2"));
                other.run(rig.folder.database());
                const QStringList stored = everyRow(rig.folder.database());
                rig.box(QStringLiteral("mark"))->setText(QStringLiteral("60"));
                rig.box(QStringLiteral("name"))->setText(QStringLiteral("改"));
                // The move triggers the save of the edited, replaced row, which shows the
                // deleted-row message and changes no row in any table.
                rig.click("First");
                EXPECT_EQ(boxes.prompts(), QStringList{QStringLiteral("记录已被删除。")});
                EXPECT_EQ(everyRow(rig.folder.database()), stored);
            }
        }
    }
}
