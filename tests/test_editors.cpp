/*
 * Drives the three table editors, Test1, Test2 and Test3, on a database file created fresh in a
 * temporary directory for each test, checking layout, focus order, the commands, the data
 * control's events and what reaches the tables. Each test shows an editor through the toolkit's
 * window registry and acts on it with clicks, Alt keys and typed text. It then checks the shown
 * boxes, the rows read back by SQL, the message boxes the harness recorded and the mouse pointer.
 * EventLog wraps an editor's own Data1 handlers so the order of validate, reposition and error
 * events can be compared. Cases within one test are separated by dropEditors, which discards every
 * editor without letting it write its row, so the next case starts from a newly built editor.
 */
#include <cstdio>
#include <limits>
#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QTemporaryDir>
#include <data/DataControl.h>
#include <data/DataError.h>
#include <data/Database.h>
#include <gtest/gtest.h>
#include <support/Harness.h>
#include <toolkit/Controls.h>
#include <toolkit/GraphicalButton.h>
#include <toolkit/MousePointer.h>
#include <toolkit/Twips.h>
#include <toolkit/Windows.h>
#include <windows/TableEditor.h>

using testing_support::exec;
using testing_support::sql;
using toolkit::Pointer;
using windows::TableEditor;

namespace {

// Every message raised through the error event starts with this prefix, so a prompt that starts
// with it came from Data1's error handler, and one without it came from a command's own report.
const QString kErrorPrefix = QStringLiteral("数据错误事件命中错误：");

// Fixture shared by every test: dir and db locate the database, boxes records message boxes and
// ends counts program ends, all read by the tests after acting on an editor.
class Editors : public ::testing::Test {
protected:
    // The database file is created before the editors are registered, and the pointer is reset so
    // that an hourglass left by an earlier test cannot pass for Default.
    void SetUp() override
    {
        // Without a usable temporary directory the test stops here, before any file path is built
        // from it.
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("test2.mdb"));
        data::Database::create(db);
        registerEditors();
        toolkit::setMousePointer(Pointer::Default);
    }
    // Registers one factory per editor name; each factory builds a new TableEditor on db when
    // invoked, so registering again after a reset yields fresh editors.
    void registerEditors()
    {
        for (const char* name : {"Test1", "Test2", "Test3"}) {
            const QString n = QString::fromUtf8(name);
            // n is captured by value because the loop's name ends with the loop; this is captured
            // so that db is read when the window is built.
            toolkit::registerWindow(n, [this, n] { return new TableEditor(n, db); });
        }
    }
    // Unloads every window, then delivers pending deferred deletes so the editors are destroyed
    // before the fixture's members, the temporary directory among them.
    void TearDown() override
    {
        toolkit::resetWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Makes the shown editor the active window so key clicks and focus checks reach it; the cast
    // holds because every registered factory builds a TableEditor.
    TableEditor* open(const QString& name)
    {
        auto* w = static_cast<TableEditor*>(toolkit::show(name));
        QApplication::setActiveWindow(w);
        return w;
    }
    // Alt with a letter from inside a box; the button clicks once its pressed look is over.
    static void pressAlt(QWidget* box, Qt::Key key)
    {
        // Held as a QPointer because the Alt key can close the window; once it is gone the pointer
        // reads null and the wait ends instead of touching a deleted widget.
        QPointer<QWidget> window = box->window();
        QTest::keyClick(box, key, Qt::AltModifier);
        // Waits at most two seconds, so a button that stays down fails the expectation instead of
        // hanging the test.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            if (!window)
                return true;
            for (auto* b : window->findChildren<QAbstractButton*>())
                if (b->isDown())
                    return false;
            return true;
        }, 2000));
    }
    // A fresh student table of that many rows, and the student editor open on it.
    TableEditor* studentEditor(int rows)
    {
        // Emptying the table first stops rows from an earlier case of the same test from surviving
        // into this one.
        exec(db, QStringLiteral("delete from Test1"));
        students(rows);
        return open(QStringLiteral("Test1"));
    }
    // Drops every editor without writing what it holds, between the cases of a test.
    void dropEditors()
    {
        // settle runs before the factories are registered again, so the old editors are deleted
        // first; clearing boxes makes each case count only its own messages.
        toolkit::resetWindows();
        settle();
        registerEditors();
        boxes.clear();
    }
    // Lets an unloaded window go as the event loop would.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Looks a box up by its indexed object name, txtFields(0), txtFields(1) and so on; past the
    // last box it returns null.
    static QLineEdit* box(QWidget* w, int i) { return w->findChild<QLineEdit*>(QStringLiteral("txtFields(%1)").arg(i)); }
    // Reads boxes from index 0 until the first missing one, so a three-field editor yields three
    // strings.
    static QStringList texts(QWidget* w)
    {
        QStringList out;
        for (int i = 0; box(w, i); ++i)
            out << box(w, i)->text();
        return out;
    }
    // Finds the editor's data control by name; tests move its recordset and read its caption
    // through it.
    static data::DataControl* data1(QWidget* w) { return w->findChild<data::DataControl*>(QStringLiteral("Data1")); }
    static toolkit::GraphicalButton* button(QWidget* w, const char* name)
    {
        return w->findChild<toolkit::GraphicalButton*>(QString::fromUtf8(name));
    }
    // Delegates to the harness so each button is clicked the same way in every test.
    static void click(QWidget* w, const char* name) { testing_support::click(w, name); }
    // Focuses and clears the box and then types key by key, so the result is only what the box
    // accepts from typing; the character limits apply here, unlike setText, which one refusal case
    // below relies on.
    static void type(QWidget* w, int i, const QString& text)
    {
        box(w, i)->setFocus();
        box(w, i)->clear();
        testing_support::typeKeys(box(w, i), text);
    }

    // The students S1, S2, ... in key order.
    void students(int count)
    {
        // Inserts S1 up to S<count> with age 18 plus the index, so S1 is 19 and S3 is 21, as the
        // expected texts show; a count of 0 inserts nothing.
        for (int i = 1; i <= count; ++i)
            exec(db, QStringLiteral("insert into Test1 values ('S%1','名%1','男',%2)").arg(i).arg(18 + i));
    }
    // Returns every row ordered by the first column, joined by bars as in "S1|名1|男|19", so
    // snapshots taken before and after an action can be compared.
    QStringList keys(const QString& table) { return sql(db, QStringLiteral("select * from %1 order by 1").arg(table)); }

    // Removed together with the database when the fixture is destroyed.
    QTemporaryDir dir;
    QString db;
    // Records each message box shown, with prompt, flags and title; tests read shown() and
    // prompts() and may install an onShow hook.
    testing_support::MessageBoxes boxes;
    // An editor closed while no other window is shown is the program's last window.
    testing_support::EndProgram ends;
};

// Watches an editor's data events by running its own handlers inside a recorder.
struct EventLog {
    // Event lines in the order they were raised, such as "validate 5" or "reposition".
    QStringList events;
    // Replaces Data1's handlers with wrappers that first run the editor's own handler, so the
    // editor behaves as before and the log only adds a line after each call.
    void watch(TableEditor* ed)
    {
        data::DataControl* d = ed->findChild<data::DataControl*>(QStringLiteral("Data1"));
        d->onValidate([this, ed](int& action, int& save) {
            // The incoming action and save are kept so the checks after the call show that the
            // editor's Validate leaves both as the control passed them.
            const int a = action, s = save;
            ed->Data1_Validate(action, save);
            EXPECT_EQ(action, a);
            EXPECT_EQ(save, s);
            // Logged after the handler, so the action recorded is the one the editor left, which
            // the check above makes equal to the incoming one.
            events << QStringLiteral("validate %1").arg(action);
        });
        d->onReposition([this, ed] {
            ed->Data1_Reposition();
            events << QStringLiteral("reposition");
        });
        d->onError([this, ed](int err, int& response) {
            ed->Data1_Error(err, response);
            events << QStringLiteral("error %1").arg(err);
        });
    }
};

TEST_F(Editors, EachMemberHasItsLayoutFocusOrderAndNoDefaultButton)
{
    struct Case {
        const char* name;
        QRect client;          // twips
        QStringList labels;
        int opaqueLabel;       // -1 for none
        QVector<int> maxLengths;
        QStringList focus;
    };
    constexpr int none = 0; // no length limit
    // Buttons every editor has; Test1 and Test3 visit them in this order after their boxes, while
    // Test2's case lists its own order.
    const QStringList common{"cmdAdd", "cmdDelete", "cmdRefresh", "cmdUpdate", "cmdClose", "Command1"};
    const Case cases[] = {
        {"Test1", {7995, 2655, 3405, 3615}, {"学号:", "名字:", "性别:", "年龄:"}, -1, {none, 20, 10, none},
         QStringList{"txtFields(0)", "txtFields(1)", "txtFields(2)", "txtFields(3)"} + common},
        {"Test2", {8550, 3030, 3210, 3180}, {"学号:", "课号:", "分数:"}, 2, {none, none, none},
         {"txtFields(0)", "txtFields(1)", "txtFields(2)", "cmdRefresh", "cmdDelete", "cmdAdd", "Command1", "cmdUpdate",
          "cmdClose"}},
        {"Test3", {10035, 3585, 3480, 2775}, {"课号:", "课程:", "学分:"}, -1, {none, 50, none},
         QStringList{"txtFields(0)", "txtFields(1)", "txtFields(2)"} + common},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableEditor* ed = open(QString::fromUtf8(c.name));
        EXPECT_EQ(ed->windowTitle(), QString::fromUtf8(c.name));
        // The client rectangle is given in twips and converted by the toolkit, so the comparison
        // is made in pixels.
        EXPECT_EQ(ed->geometry(), toolkit::twipsRect(c.client.x(), c.client.y(), c.client.width(), c.client.height()));
        for (int i = 0; i < c.labels.size(); ++i) {
            auto* label = ed->findChild<QLabel*>(QStringLiteral("lblLabels(%1)").arg(i));
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text(), c.labels[i]);
            // Only the label at opaqueLabel fills its background; with -1 no index matches and
            // every label stays transparent.
            EXPECT_EQ(label->autoFillBackground(), i == c.opaqueLabel) << i;
            // right() is the label's last pixel column, so being strictly less than the box's x
            // means they do not overlap.
            EXPECT_LT(label->geometry().right(), box(ed, i)->x()) << "label left of its box " << i;
            auto* textBox = qobject_cast<toolkit::TextBox*>(box(ed, i));
            ASSERT_TRUE(textBox);
            // The limit lives in characterLimit, where 0 means none, while maxLength stays at its
            // maximum, so QLineEdit's own limit, which counts UTF-16 units, never applies and a
            // character beyond the basic plane counts once, as a later test checks.
            EXPECT_EQ(textBox->characterLimit(), c.maxLengths[i]) << i;
            EXPECT_EQ(textBox->maxLength(), std::numeric_limits<int>::max()) << i;
        }
        // No box exists past the last label, so each editor has as many boxes as labels.
        EXPECT_FALSE(box(ed, c.labels.size()));
        for (const QString& b : common) {
            auto* pb = button(ed, b.toUtf8().constData());
            ASSERT_TRUE(pb) << b.toStdString();
            // Neither default nor autoDefault, so Return in a box clicks none of them, which the
            // Enter check below relies on.
            EXPECT_FALSE(pb->isDefault() || pb->autoDefault()) << b.toStdString();
        }

        // Data1 along the bottom edge, full width, 345 twips high.
        const int strip = toolkit::twipsToPixelsY(345);
        EXPECT_EQ(data1(ed)->geometry(), QRect(0, ed->height() - strip, ed->width(), strip));

        // Tab visits the controls in the member's order and wraps; the editor opens in txtFields(0).
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == box(ed, 0); }, 2000));
        QStringList visited;
        // The loop runs once more than the focus list is long, so the last entry recorded is where
        // Tab lands after the last control, which must be the first control again.
        for (int i = 0; i <= c.focus.size(); ++i) {
            visited << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(visited, c.focus + QStringList{c.focus.first()});

        // Enter in a box presses no button.
        EventLog log;
        log.watch(ed);
        // An empty log and a still loaded editor show that Return neither moved the recordset nor
        // closed the window.
        QTest::keyClick(box(ed, 0), Qt::Key_Return);
        EXPECT_TRUE(log.events.isEmpty());
        EXPECT_TRUE(toolkit::isLoaded(ed->objectName()));
    }
    // No message box appeared across all three editors.
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(Editors, ResizingMovesOnlyTheDataControl)
{
    TableEditor* ed = open(QStringLiteral("Test3"));
    const QRect add = button(ed, "cmdAdd")->geometry();
    const QRect field = box(ed, 2)->geometry();
    // Grows the window by 200 by 150 pixels; processEvents delivers the resize so the editor's
    // handler has run before any geometry is read.
    ed->resize(ed->width() + 200, ed->height() + 150);
    QCoreApplication::processEvents();
    const int strip = toolkit::twipsToPixelsY(345);
    EXPECT_EQ(data1(ed)->geometry(), QRect(0, ed->height() - strip, ed->width(), strip));
    EXPECT_EQ(button(ed, "cmdAdd")->geometry(), add);
    EXPECT_EQ(box(ed, 2)->geometry(), field);
}

TEST_F(Editors, CaptionShowsThePositionFromOne)
{
    // An empty table shows position 0, a fresh editor on 3 rows shows 1, and MoveLast over 12 rows
    // shows 12, so the caption counts from one and reads 0 with no current row.
    struct Case {
        int rows;
        bool toLast;
        const char* caption;
    } cases[] = {{0, false, "记录：0"}, {3, false, "记录：1"}, {12, true, "记录：12"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        TableEditor* ed = studentEditor(c.rows);
        if (c.toLast)
            data1(ed)->Recordset().MoveLast();
        EXPECT_EQ(data1(ed)->Caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(toolkit::mousePointer(), Pointer::Default);
        EXPECT_TRUE(boxes.shown().isEmpty());
        dropEditors();
    }
}

// Each command, by its access key from inside a text box, raises the events in their order.
TEST_F(Editors, CommandsRaiseTheirEventsInOrderAndLeaveTheDefaultPointer)
{
    struct Case {
        Qt::Key key;
        QStringList events;
        QStringList shown;
        const char* caption;
        QStringList storedName; // of S2 afterwards
    } cases[] = {
        {Qt::Key_A, {"validate 5", "reposition"}, {"", "", "", ""}, nullptr, {"新名"}},
        {Qt::Key_D, {"validate 7", "validate 3", "reposition"}, {"S3", "名3", "男", "21"}, "记录：2", {}},
        {Qt::Key_R, {"reposition"}, {"S1", "名1", "男", "19"}, "记录：1", {"名2"}},
        {Qt::Key_U, {"validate 9", "reposition"}, {"S2", "新名", "男", "20"}, "记录：2", {"新名"}},
    };
    // Each command starts on S2 with the name changed to 新名 but not yet written: Add writes it and
    // then shows empty boxes, Delete removes S2 and lands on S3 at position 2, Refresh rereads
    // from S1 without writing, and Update writes and stays on S2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events.join(',').toStdString());
        TableEditor* ed = studentEditor(3);
        // MoveNext makes S2 current, so every command acts on a middle row.
        data1(ed)->Recordset().MoveNext();
        type(ed, 1, QStringLiteral("新名"));
        EventLog log;
        log.watch(ed);
        // The Alt key is sent from inside the name box, so the command must fire while a box holds
        // the focus.
        pressAlt(box(ed, 1), c.key);
        EXPECT_EQ(log.events, c.events);
        EXPECT_EQ(texts(ed), c.shown);
        if (c.caption) {
            EXPECT_EQ(data1(ed)->Caption(), QString::fromUtf8(c.caption));
        }
        EXPECT_EQ(toolkit::mousePointer(), Pointer::Default);
        EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.prompts().join('\n').toStdString();
        // When S2 has been deleted the query returns no row, which matches the empty storedName of
        // that case.
        EXPECT_EQ(sql(db, "select name from Test1 where SNo='S2'"), c.storedName);
        dropEditors();
    }
}

TEST_F(Editors, DeleteRemovesTheRowAndMovesToTheNext)
{
    struct Case {
        int rows, at;
        QStringList left;
        QString shownKey;
        const char* caption;
    } cases[] = {
        {3, 2, {"S1", "S2"}, "", "记录：0"},   // the last row
        {3, 1, {"S1", "S3"}, "S3", "记录：2"}, // a row before the last
        {1, 0, {}, "", "记录：0"},             // the only row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        TableEditor* ed = studentEditor(c.rows);
        // at counts MoveNext steps from the first row, so at 2 of 3 rows is the last row and at 0
        // of 1 row is the only one.
        for (int i = 0; i < c.at; ++i)
            data1(ed)->Recordset().MoveNext();
        click(ed, "cmdDelete");
        EXPECT_EQ(sql(db, "select SNo from Test1 order by SNo"), c.left);
        EXPECT_EQ(box(ed, 0)->text(), c.shownKey);
        EXPECT_EQ(data1(ed)->Caption(), QString::fromUtf8(c.caption));
        EXPECT_TRUE(boxes.shown().isEmpty());
        dropEditors();
    }

    // With no row current a second delete fails, once, through the command's own report.
    TableEditor* ed = studentEditor(2);
    // MoveLast and a delete leave only S1 and no current row, as in the first case; the log is
    // attached after this, so it records just the second delete.
    data1(ed)->Recordset().MoveLast();
    click(ed, "cmdDelete");
    EventLog log;
    log.watch(ed);
    click(ed, "cmdDelete");
    EXPECT_EQ(sql(db, "select SNo from Test1"), QStringList{"S1"});
    ASSERT_EQ(boxes.shown().size(), 1);
    // The prompt lacks the error-event prefix, so the report came from the command and not from
    // Data1's error handler.
    EXPECT_FALSE(boxes.shown()[0].prompt.startsWith(kErrorPrefix));
    EXPECT_FALSE(log.events.contains("validate 3")) << "MoveNext ran after the failed Delete";
    EXPECT_EQ(toolkit::mousePointer(), Pointer::Default);
}

// The road of a typical task: a new mark typed into the mark editor and written.
TEST_F(Editors, MarkEditorAddsATypedRowThatStaysCurrent)
{
    exec(db, "insert into Test2 values ('S1','C1',80),('S2','C1',75)");
    TableEditor* ed = open(QStringLiteral("Test2"));
    EXPECT_EQ(texts(ed), (QStringList{"S1", "C1", "80"}));
    // Add empties the boxes for a new row without any message box, and the pointer is back to
    // Default afterwards.
    click(ed, "cmdAdd");
    EXPECT_EQ(texts(ed), (QStringList{"", "", ""}));
    EXPECT_EQ(toolkit::mousePointer(), Pointer::Default);
    type(ed, 0, "S3");
    type(ed, 1, "C2");
    type(ed, 2, "91.5");
    // Update writes the three typed values as a new row; the score column reads back with one
    // decimal, so 80 becomes 80.0.
    click(ed, "cmdUpdate");
    EXPECT_EQ(sql(db, "select * from Test2 order by SNo"), (QStringList{"S1|C1|80.0", "S2|C1|75.0", "S3|C2|91.5"}));
    EXPECT_EQ(texts(ed), (QStringList{"S3", "C2", "91.5"}));
    // The new row stays current, at position 3 of the three rows.
    EXPECT_EQ(data1(ed)->Caption(), QStringLiteral("记录：3"));
    EXPECT_EQ(toolkit::mousePointer(), Pointer::Default);
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.prompts().join('\n').toStdString();

    // Closing the only shown window ends the program once, as ends counts; settle deletes the
    // unloaded editor before isLoaded is asked.
    click(ed, "cmdClose");
    settle();
    EXPECT_FALSE(toolkit::isLoaded(QStringLiteral("Test2")));
    EXPECT_EQ(ends.count(), 1) << "the last window shown was closed";
    EXPECT_EQ(sql(db, "select count(*) from Test2"), QStringList{"3"});
    EXPECT_EQ(toolkit::mousePointer(), Pointer::Default);
}

// A write the engine refuses stops "更新" at UpdateRecord: one report, no error event, nothing written.
TEST_F(Editors, RefusedUpdateStopsAtUpdateRecord)
{
    // field -1 types nothing, rows 0 leaves no current row, and add clicks Add before any typing.
    struct Case {
        const char* what;
        int rows;
        bool add;
        int field;
        const char* value;
    } cases[] = {
        {"add with nothing typed", 2, true, -1, ""},
        {"a duplicate key", 2, false, 0, "S1"},
        {"an age that is no number", 2, false, 3, "abc"},
        {"no current row", 0, false, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableEditor* ed = studentEditor(c.rows);
        const QStringList before = keys("Test1");
        // With two rows the editor moves to S2, so the duplicate-key case types S1 over the second
        // row.
        if (c.rows > 1)
            data1(ed)->Recordset().MoveNext();
        if (c.add)
            click(ed, "cmdAdd");
        if (c.field >= 0)
            type(ed, c.field, QString::fromUtf8(c.value));
        const QStringList shown = texts(ed);
        EventLog log;
        log.watch(ed);
        click(ed, "cmdUpdate");
        // Every refusal leaves the table as it was, shows exactly one message without the error
        // prefix, raises no data event and leaves the boxes as typed.
        EXPECT_EQ(keys("Test1"), before);
        ASSERT_EQ(boxes.shown().size(), 1);
        EXPECT_FALSE(boxes.shown()[0].prompt.startsWith(kErrorPrefix)) << boxes.shown()[0].prompt.toStdString();
        EXPECT_TRUE(log.events.isEmpty()) << log.events.join(',').toStdString();
        EXPECT_EQ(texts(ed), shown);
        EXPECT_EQ(toolkit::mousePointer(), Pointer::Default);
        dropEditors(); // unloading would try the refused row again
    }
}

TEST_F(Editors, RefreshRereadsTheTableFromItsFirstRow)
{
    exec(db, "insert into Test3 values ('C1','数学',4),('C2','语文',3)");
    TableEditor* ed = open(QStringLiteral("Test3"));
    data1(ed)->Recordset().MoveNext();
    // The table changes behind the open editor: C1 gets a new course name and C0 is added, which a
    // reread must show.
    exec(db, "update Test3 set class='高等数学' where CNo='C1'; insert into Test3 values ('C0','英语',2)");
    click(ed, "cmdRefresh");
    // Refresh lands on the first row, position 1, even though the second row was current.
    EXPECT_EQ(data1(ed)->Caption(), QStringLiteral("记录：1"));
    // Rows are gathered by stepping to EOF and then sorted, so the check does not depend on the
    // order the recordset returns them; the comma expression moves first and then tests EOF.
    QStringList seen{texts(ed).join('|')};
    while (data1(ed)->Recordset().MoveNext(), !data1(ed)->Recordset().EOF_())
        seen << texts(ed).join('|');
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"C0|英语|2", "C1|高等数学|4", "C2|语文|3"}));
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(Editors, LengthLimitsCountCharacters)
{
    struct Case {
        const char* editor;
        int field;
        int kept;
    } cases[] = {{"Test1", 1, 20}, {"Test1", 2, 10}, {"Test3", 1, 50}, {"Test2", 2, 60}, {"Test1", 3, 60}};
    // Sixty characters exceed every limit: boxes with a limit keep the first 20, 10 or 50, while
    // the unlimited ones, Test2's score and Test1's age, keep all 60.
    const QString sixty = QString(QStringLiteral("汉")).repeated(60);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.editor) + " " + std::to_string(c.field));
        TableEditor* ed = open(QString::fromUtf8(c.editor));
        type(ed, c.field, sixty);
        EXPECT_EQ(box(ed, c.field)->text(), sixty.left(c.kept));
    }
}

// The limits count characters: a character beyond the basic plane is typed and stored whole, and a
// stored value within the rule is shown and written back whole, whatever else is edited.
TEST_F(Editors, TextsBeyondTheBasicPlaneAreTypedShownAndWrittenWhole)
{
    // U+20000 and U+1F600 each take two UTF-16 units, so for them a character count and
    // QString::size differ.
    const QString han(QChar(0x6C49)), astral = QString::fromUcs4(U"\U00020000"), smile = QString::fromUcs4(U"\U0001F600");
    students(1);

    // Typed: 19 × 汉 and then 𠀀 make 20 characters; a 21st is refused.
    TableEditor* ed = open(QStringLiteral("Test1"));
    type(ed, 1, han.repeated(19) + astral + astral);
    EXPECT_EQ(box(ed, 1)->text(), han.repeated(19) + astral);
    // Eleven faces typed into the sex box, limited to 10, leave ten: 10 characters in 20 UTF-16
    // units.
    type(ed, 2, smile.repeated(11));
    EXPECT_EQ(box(ed, 2)->text(), smile.repeated(10));
    click(ed, "cmdUpdate");
    // Both values come back whole in one row, joined by the bar the harness places between
    // columns.
    EXPECT_EQ(sql(db, "select name, sex from Test1"), QStringList{han.repeated(19) + astral + "|" + smile.repeated(10)});
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.prompts().join('\n').toStdString();
    dropEditors();

    struct Case {
        const char* editor;
        int field;
        QString stored;
        int other; // another box, edited
        const char* otherText;
    };
    // Each stored value is within its box's character limit but over it in UTF-16 units: 4 汉 and 9
    // 𠀀 are 13 characters in 22 units against 20, and 10 汉 with 40 𠀀 are 50 characters in 90 units
    // against 50.
    const Case cases[] = {
        {"Test1", 1, han.repeated(4) + astral.repeated(9), 3, "30"},
        {"Test1", 1, smile.repeated(12), 3, "31"},
        {"Test1", 2, smile.repeated(10), 3, "32"},
        {"Test3", 1, astral.repeated(40), 2, "2.5"},
        {"Test3", 1, han.repeated(10) + astral.repeated(40), 2, "3.5"},
    };
    exec(db, "insert into Test3 values ('C1','数学',4)");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.editor) + " " + std::to_string(c.stored.size()) + " units");
        const QString table = QString::fromUtf8(c.editor);
        // Field 2 is the sex column, and only Test1 cases use it; field 1 is name in Test1 and
        // class in Test3.
        const QString column = c.field == 2 ? QStringLiteral("sex") : table == QLatin1String("Test1") ? QStringLiteral("name") : QStringLiteral("class");
        // Written straight into the table, so the value never passes through a box's limit.
        exec(db, QStringLiteral("update %1 set %2='%3'").arg(table, column, c.stored));
        ed = open(table);
        EXPECT_EQ(box(ed, c.field)->text(), c.stored);
        // Another column edited and written: this one goes back whole.
        type(ed, c.other, QString::fromUtf8(c.otherText));
        click(ed, "cmdUpdate");
        EXPECT_EQ(sql(db, QStringLiteral("select %1 from %2").arg(column, table)), QStringList{c.stored});
        EXPECT_EQ(box(ed, c.field)->text(), c.stored);
        // Shortened by the user and written, it is stored as shown.
        box(ed, c.field)->setFocus();
        // The cursor goes to the end and one Backspace removes the last character; beyond the
        // basic plane that character is two units, which chopped removes when the last unit is a
        // low surrogate.
        box(ed, c.field)->end(false);
        QTest::keyClick(box(ed, c.field), Qt::Key_Backspace);
        const QString shortened = box(ed, c.field)->text();
        EXPECT_EQ(shortened, c.stored.chopped(c.stored.back().isLowSurrogate() ? 2 : 1));
        // Closing writes the edited row on the way out, so the shortened text is what reads back.
        click(ed, "cmdClose");
        settle();
        EXPECT_EQ(sql(db, QStringLiteral("select %1 from %2").arg(column, table)), QStringList{shortened});
        EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.prompts().join('\n').toStdString();
    }
}

// Two editors side by side; one of them cannot write what was typed when it closes.
TEST_F(Editors, FailedWriteAtCloseKeepsTheEditorOpenAndLeavesTheOtherAlone)
{
    students(2);
    exec(db, "insert into Test3 values ('C1','数学',4),('C2','语文',3)");
    TableEditor* courses = open(QStringLiteral("Test3"));
    TableEditor* studentsEd = open(QStringLiteral("Test1"));
    // The delete in the course editor leaves only C2, while the student editor, on another table,
    // still shows S1.
    click(courses, "cmdDelete");
    EXPECT_EQ(sql(db, "select CNo from Test3"), QStringList{"C2"});
    EXPECT_EQ(texts(studentsEd), (QStringList{"S1", "名1", "男", "19"}));

    // Alt+B from a text box empties every box; the empty key cannot be written at Alt+C.
    box(studentsEd, 2)->setFocus();
    pressAlt(box(studentsEd, 2), Qt::Key_B);
    EXPECT_EQ(texts(studentsEd), (QStringList{"", "", "", ""}));
    // Emptying the boxes does not move the recordset, so the position stays 1.
    EXPECT_EQ(data1(studentsEd)->Caption(), QStringLiteral("记录：1"));
    Pointer during = Pointer::Default;
    // Records the pointer while the message is up, so the hourglass can be shown to have been on
    // during the report.
    boxes.onShow([&](const toolkit::MessageBoxRecord&) { during = toolkit::mousePointer(); });
    // The close fails: one error-event report with text after the prefix, no flags and no title;
    // the editor stays loaded and visible with empty boxes, and both stored rows are unchanged.
    pressAlt(box(studentsEd, 2), Qt::Key_C);
    settle();
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(boxes.shown()[0].prompt.startsWith(kErrorPrefix)) << boxes.shown()[0].prompt.toStdString();
    EXPECT_GT(boxes.shown()[0].prompt.size(), kErrorPrefix.size());
    EXPECT_EQ(boxes.shown()[0].flags, 0);
    EXPECT_TRUE(boxes.shown()[0].title.isEmpty());
    EXPECT_EQ(during, Pointer::Hourglass);
    EXPECT_EQ(toolkit::mousePointer(), Pointer::Default);
    ASSERT_TRUE(toolkit::isLoaded(QStringLiteral("Test1")));
    EXPECT_TRUE(studentsEd->isVisible());
    EXPECT_EQ(texts(studentsEd), (QStringList{"", "", "", ""}));
    EXPECT_EQ(keys("Test1"), (QStringList{"S1|名1|男|19", "S2|名2|男|20"}));

    // With a key typed the emptied row is written at close; the course editor keeps its row.
    type(studentsEd, 0, QStringLiteral("S9"));
    pressAlt(box(studentsEd, 0), Qt::Key_C);
    settle();
    EXPECT_FALSE(toolkit::isLoaded(QStringLiteral("Test1")));
    EXPECT_EQ(keys("Test1"), (QStringList{"S2|名2|男|20", "S9|NULL|NULL|NULL"}));
    EXPECT_EQ(boxes.shown().size(), 1);
    // The course editor still shows C2, so the student editor's close touched nothing of it.
    EXPECT_EQ(texts(courses), (QStringList{"C2", "语文", "3"}));
    EXPECT_EQ(toolkit::mousePointer(), Pointer::Default);
}

// A refused write at an arrow of the data control: the error event's one message, under the
// hourglass that validate set, and afterwards the default pointer; the row keeps what was typed.
TEST_F(Editors, AFailedArrowMoveLeavesTheDefaultPointer)
{
    for (const char* arrow : {"First", "Previous", "Next", "Last"}) {
        SCOPED_TRACE(arrow);
        TableEditor* ed = studentEditor(3);
        data1(ed)->Recordset().MoveNext();
        type(ed, 0, QStringLiteral("S1")); // another row's student number
        Pointer during = Pointer::Default;
        boxes.onShow([&](const toolkit::MessageBoxRecord&) { during = toolkit::mousePointer(); });
        // The arrow makes Data1 try to write the changed row first; the duplicate key is refused,
        // so the move does not happen.
        QTest::mouseClick(data1(ed)->findChild<QToolButton*>(QString::fromUtf8(arrow)), Qt::LeftButton);
        ASSERT_EQ(boxes.shown().size(), 1);
        EXPECT_TRUE(boxes.shown()[0].prompt.startsWith(kErrorPrefix)) << boxes.shown()[0].prompt.toStdString();
        EXPECT_EQ(during, Pointer::Hourglass);
        EXPECT_EQ(toolkit::mousePointer(), Pointer::Default);
        // No application override cursor is left behind once the hourglass is gone.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // The row keeps the typed key with S2's other fields, still at position 2.
        EXPECT_EQ(texts(ed), (QStringList{"S1", "名2", "男", "20"}));
        EXPECT_EQ(data1(ed)->Caption(), QStringLiteral("记录：2"));
        // The hook captures this iteration's locals, so it is removed before they go out of scope.
        boxes.onShow(nullptr);
        dropEditors();
    }
}

// The arrows stop at either end: pointing past it they raise the events of a move that stays,
// and the record position caption shows no other row on the way.
TEST_F(Editors, ArrowsAtAnEndKeepTheCaptionOnTheRow)
{
    struct Case {
        const char* arrow;
        bool atLast;
        // The move code the editor's Validate is expected to receive for this arrow.
        int action;
    } cases[] = {
        {"Next", true, data::action::MoveNext},
        {"Last", true, data::action::MoveLast},
        {"Previous", false, data::action::MovePrevious},
        {"First", false, data::action::MoveFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arrow) + (c.atLast ? " at the last row" : " at the first row"));
        TableEditor* ed = studentEditor(3);
        if (c.atLast)
            data1(ed)->Recordset().MoveLast();
        type(ed, 1, QStringLiteral("改名"));
        const QString caption = c.atLast ? QStringLiteral("记录：3") : QStringLiteral("记录：1");
        const QString key = c.atLast ? QStringLiteral("S3") : QStringLiteral("S1");
        QStringList events;
        data::DataControl* d = data1(ed);
        // Own handlers instead of EventLog, so each line can carry save and, at reposition, the
        // caption and key shown at that moment.
        d->onValidate([&](int& action, int& save) {
            ed->Data1_Validate(action, save);
            events << QStringLiteral("validate %1 %2").arg(action).arg(save);
        });
        d->onReposition([&] {
            ed->Data1_Reposition();
            events << QStringLiteral("reposition %1 %2").arg(d->Caption(), box(ed, 0)->text());
        });
        d->onError([&](int err, int& response) {
            ed->Data1_Error(err, response);
            events << QStringLiteral("error %1").arg(err);
        });
        QTest::mouseClick(d->findChild<QToolButton*>(QString::fromUtf8(c.arrow)), Qt::LeftButton);
        // Validate gets the arrow's move with save 1 and writes the typed name; reposition shows
        // the same row, so the caption never passes through another row.
        EXPECT_EQ(events, (QStringList{QStringLiteral("validate %1 1").arg(c.action),
                                       QStringLiteral("reposition %1 %2").arg(caption, key)}));
        EXPECT_EQ(sql(db, QStringLiteral("select name from Test1 where SNo='%1'").arg(key)), QStringList{"改名"});
        EXPECT_EQ(d->Caption(), caption);
        EXPECT_EQ(texts(ed)[1], QStringLiteral("改名"));
        EXPECT_EQ(toolkit::mousePointer(), Pointer::Default);
        EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.prompts().join('\n').toStdString();
        dropEditors();
    }
}

// A refused write names the field to mend by the editor's label for it, whichever way it comes:
// "更新" reports it itself, an arrow and the close through the error event.
TEST_F(Editors, ARefusedWriteNamesTheFieldByItsLabel)
{
    students(2);
    exec(db, "insert into Test2 values ('S1','C1',80),('S2','C1',75); insert into Test3 values ('C1','数学',4),('C2','语文',3)");
    // The data layer's required-value text; each refusal adds the editor's label for the field in
    // full-width brackets.
    const QString required = data::describeError(data::err::RequiredValue);
    struct Case {
        const char* editor;
        const char* what;
        std::function<void(TableEditor*)> edit;
        QString refusal;
    };
    // Command1 empties every box, so the key is the first missing field; in Test2 with the student
    // typed back, the course becomes the first one missing.
    const Case cases[] = {
        {"Test1", "emptied", [&](TableEditor* ed) { click(ed, "Command1"); }, required + QStringLiteral("（学号）")},
        {"Test2", "emptied", [&](TableEditor* ed) { click(ed, "Command1"); }, required + QStringLiteral("（学号）")},
        {"Test2", "emptied but the student",
         [&](TableEditor* ed) { click(ed, "Command1"); type(ed, 0, QStringLiteral("S1")); },
         required + QStringLiteral("（课号）")},
        {"Test3", "emptied", [&](TableEditor* ed) { click(ed, "Command1"); }, required + QStringLiteral("（课号）")},
        {"Test1", "a name set longer than its rule",
         [&](TableEditor* ed) { box(ed, 1)->setText(QString(21, QChar(u'名'))); },
         data::describeError(data::err::TextTooLong) + QStringLiteral("（名字）")},
        {"Test1", "an age that is no number", [&](TableEditor* ed) { type(ed, 3, QStringLiteral("abc")); },
         data::describeError(data::err::TypeConversion) + QStringLiteral("（年龄：abc）")},
    };
    for (const Case& c : cases) {
        // Each refusal is tried three ways: by Update, by the Next arrow and by unloading the
        // editor.
        for (const char* way : {"cmdUpdate", "Next", "close"}) {
            SCOPED_TRACE(std::string(c.editor) + ", " + c.what + ", " + way);
            const QStringList before = keys("Test1") + keys("Test2") + keys("Test3");
            TableEditor* ed = open(QString::fromUtf8(c.editor));
            c.edit(ed);
            // Drops messages shown while editing so only the refusal is counted.
            boxes.clear();
            if (QLatin1String(way) == QLatin1String("Next"))
                QTest::mouseClick(data1(ed)->findChild<QToolButton*>(QStringLiteral("Next")), Qt::LeftButton);
            else if (QLatin1String(way) == QLatin1String("close"))
                EXPECT_FALSE(toolkit::unload(QString::fromUtf8(c.editor)));
            else
                click(ed, way);
            ASSERT_EQ(boxes.shown().size(), 1);
            const bool byEvent = QLatin1String(way) != QLatin1String("cmdUpdate");
            // Update reports the refusal bare; the arrow and the close report it through the error
            // event and so carry the prefix.
            EXPECT_EQ(boxes.shown()[0].prompt, byEvent ? kErrorPrefix + c.refusal : c.refusal);
            EXPECT_EQ(keys("Test1") + keys("Test2") + keys("Test3"), before);
            EXPECT_EQ(toolkit::mousePointer(), Pointer::Default);
            dropEditors();
        }
    }
}

// The database file moved away or replaced while an editor holds typed text: nothing can ever be
// written there again, so the close reports that once and lets the editor go, by "关闭" and by the frame.
TEST_F(Editors, CloseAfterTheFileWasReplacedReportsItOnceAndUnloads)
{
    // The one expected message: the error prefix followed by the data layer's text for a replaced
    // file.
    const QString replaced = kErrorPrefix + data::describeError(data::err::FileReplaced);
    for (const bool movedAway : {true, false}) {
        for (const char* way : {"cmdClose", "frame"}) {
            SCOPED_TRACE(std::string(movedAway ? "moved away" : "a copy moved over it") + ", " + way);
            TableEditor* ed = studentEditor(2);
            type(ed, 1, QStringLiteral("改名"));
            const QString aside = dir.filePath(QStringLiteral("aside.mdb"));
            QFile::remove(aside);
            if (movedAway) {
                // Moving the file aside leaves no database at the path.
                ASSERT_TRUE(QFile::rename(db, aside));
            } else {
                ASSERT_TRUE(QFile::copy(db, aside));
                // A copy renamed over the original puts a different file at the same path;
                // ::rename replaces an existing target, which QFile::rename would refuse to do.
                ASSERT_EQ(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(db).constData()), 0);
            }
            boxes.clear();
            const int endsBefore = ends.count();
            if (QLatin1String(way) == QLatin1String("frame"))
                ed->close();
            else
                click(ed, way);
            settle();
            EXPECT_EQ(boxes.prompts(), QStringList{replaced});
            EXPECT_FALSE(toolkit::isLoaded(QStringLiteral("Test1")));
            // Even with the write refused, the editor unloads, and as the only shown window it
            // ends the program once more.
            EXPECT_EQ(ends.count(), endsBefore + 1) << "the last window shown was closed";
            EXPECT_EQ(toolkit::mousePointer(), Pointer::Default);
            if (movedAway) {
                // The moved file is put back so its untouched row can be read; in the copy case
                // the file at db is the copy, which also holds 名1.
                ASSERT_TRUE(QFile::rename(aside, db));
            }
            EXPECT_EQ(sql(db, "select name from Test1 where SNo='S1'"), QStringList{"名1"}) << "nothing was written";
            dropEditors();
        }
    }
}

// The frame's close button unloads like "关闭"; a reopened editor starts afresh on the first row.
TEST_F(Editors, ClosedEditorWritesItsRowAndReopensAfresh)
{
    TableEditor* ed = studentEditor(3);
    data1(ed)->Recordset().MoveNext();
    type(ed, 1, QStringLiteral("改名"));
    EventLog log;
    log.watch(ed);
    // Closing by the frame validates once with action 11 and writes the typed name; no reposition
    // follows because the editor unloads.
    ed->close();
    settle();
    EXPECT_EQ(log.events, QStringList{"validate 11"});
    EXPECT_FALSE(toolkit::isLoaded(QStringLiteral("Test1")));
    EXPECT_EQ(ends.count(), 1) << "the last window shown was closed";
    EXPECT_EQ(sql(db, "select name from Test1 where SNo='S2'"), QStringList{"改名"});
    EXPECT_EQ(toolkit::mousePointer(), Pointer::Default);

    // Reopening builds a new editor from the registry, on the first row with focus in the first
    // box.
    ed = open(QStringLiteral("Test1"));
    EXPECT_EQ(data1(ed)->Caption(), QStringLiteral("记录：1"));
    EXPECT_EQ(texts(ed), (QStringList{"S1", "名1", "男", "19"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == box(ed, 0); }, 2000));
    click(ed, "cmdClose");
    settle();
    EXPECT_FALSE(toolkit::isLoaded(QStringLiteral("Test1")));
    // A second program end, since the editor was again the only window shown.
    EXPECT_EQ(ends.count(), 2);
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(Editors, ClearEmptiesEveryBoxOfTheEditor)
{
    exec(db, "insert into Test2 values ('S1','C1',80)");
    TableEditor* ed = open(QStringLiteral("Test2"));
    // Command1 only empties the boxes: the position and the stored row are unchanged.
    click(ed, "Command1");
    EXPECT_EQ(texts(ed), (QStringList{"", "", ""}));
    EXPECT_EQ(data1(ed)->Caption(), QStringLiteral("记录：1"));
    EXPECT_EQ(sql(db, "select * from Test2"), QStringList{"S1|C1|80.0"});
    EXPECT_TRUE(boxes.shown().isEmpty());
}

// A table that cannot be opened: one message from the error event, and the editor still opens.
TEST_F(Editors, UnopenableTableIsReportedOnceByTheErrorEvent)
{
    // With the file removed, the table cannot be opened when the editor loads.
    QFile::remove(db);
    TableEditor* ed = open(QStringLiteral("Test2"));
    ASSERT_TRUE(ed);
    // One error-event message with no flags, and the editor still shows, with every box empty.
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(boxes.shown()[0].prompt.startsWith(kErrorPrefix));
    EXPECT_EQ(boxes.shown()[0].flags, 0);
    EXPECT_TRUE(ed->isVisible());
    EXPECT_EQ(texts(ed), (QStringList{"", "", ""}));
    EXPECT_EQ(toolkit::mousePointer(), Pointer::Default);
}

} // namespace
