// The grade console Form2 and the student query window Form3, driven as a user drives them.
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <data/DataControl.h>
#include <data/DataError.h>
#include <data/Database.h>
#include <gtest/gtest.h>
#include <support/Harness.h>
#include <toolkit/Controls.h>
#include <toolkit/MousePointer.h>
#include <toolkit/Twips.h>
#include <toolkit/Window.h>
#include <toolkit/Windows.h>
#include <windows/Form1.h>
#include <windows/Form2.h>
#include <windows/Form3.h>
#include <windows/TableEditor.h>

using testing_support::exec;
using testing_support::sql;

namespace {

// Three view rows (S1/C1, S1/C2, S2/C1); a student without marks, a mark without its
// student and a mark without its course give none.
const char* kDemo = R"sql(
INSERT INTO Test1 VALUES ('S1', 'Ann', 'F', 20), ('S2', 'Bob', 'M', 19), ('S3', 'Cid', 'M', 21);
INSERT INTO Test3 VALUES ('C1', 'Maths', 4), ('C2', 'English', 3);
INSERT INTO Test2 VALUES ('S1', 'C1', 90), ('S1', 'C2', 85), ('S2', 'C1', 78), ('S9', 'C1', 60), ('S2', 'C9', 70);
)sql";

// The statement joins the three tables on SNo and CNo, giving one row per mark whose student and
// course both exist. With kDemo that is S1/C1, S1/C2 and S2/C1. The trailing space is part of the
// text the record source is compared with.
const QString kStatement = QStringLiteral(
    "select Test1.SNo,Test1.name,Test1.sex,Test1.age,Test2.SNo,Test2.CNo,Test2.mark,Test3.CNo,Test3.class,"
    "Test3.xuefen from Test1,Test2,Test3 where Test1.SNO=Test2.SNo and Test2.CNo=Test3.CNo ");

// These are the boxes in shown() order. For the single S1/C1 row they read S1, Ann, F, 20, C1, 90,
// Maths, 4.
const char* kBoxes[] = {"T1", "T2", "T3", "T4", "T6", "T7", "T9", "T10"};

class GradeWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Each test starts from a fresh database file named test2.mdb in its own temporary folder.
        db = dir.filePath(QStringLiteral("test2.mdb"));
        data::Database::create(db);
        registerWindows();
    }
    void TearDown() override { toolkit::resetWindows(); }

    void registerWindows()
    {
        // Tests call this again mid-way to get a newly built window at the next open; resetting
        // first clears the previous registrations.
        toolkit::resetWindows();
        toolkit::registerWindow(QStringLiteral("Form2"), [this] { return new windows::Form2(db); });
        toolkit::registerWindow(QStringLiteral("Form3"), [this] { return new windows::Form3(db); });
        // Stand-ins for the windows these two open.
        for (const char* name : {"Form1", "Test1", "Test2", "Test3"}) {
            const QString n = QString::fromUtf8(name);
            toolkit::registerWindow(n, [this, n] {
                // made counts constructions per window name, so tests can check that a second
                // click reused a window instead of building another.
                ++made[n];
                return new toolkit::Window(n);
            });
        }
    }

    toolkit::Window* open(const QString& name)
    {
        window = toolkit::show(name);
        // Waiting until the window is active lets focus and key events reach it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }

    template <class T = QWidget>
    T* control(const char* name) const { return testing_support::control<T>(window, name); }
    void click(const char* button) { testing_support::click(window, button); }
    QString text(const char* box) const { return control<QLineEdit>(box)->text(); }
    void type(const char* box, const QString& s)
    {
        // Selecting everything first makes the keystrokes replace the box's text. Repeating the
        // same edit therefore gives the same text, and the window sees real typing rather than
        // setText.
        control<QLineEdit>(box)->selectAll();
        QTest::keyClicks(control(box), s);
    }
    // The current row as the boxes show it: student number / course number.
    QString row() const { return text("T1") + QLatin1Char('/') + text("T6"); }
    QStringList shown() const
    {
        QStringList out;
        for (const char* b : kBoxes)
            out << text(b);
        return out;
    }
    // The view's rows in the engine's order, as plain SQL reads the statement.
    QStringList viewRows() const
    {
        QStringList out;
        for (const QString& r : sql(db, kStatement)) {
            const QStringList cols = r.split(QLatin1Char('|'));
            // sql() joins a row's columns with '|'; in the select list, column 0 is Test1.SNo and
            // column 5 is Test2.CNo.
            out << cols[0] + QLatin1Char('/') + cols[5];
        }
        return out;
    }
    QStringList tables() const
    {
        // The three table dumps together are compared before and after an action to detect any
        // write at all.
        return sql(db, QStringLiteral("SELECT * FROM Test1")) + sql(db, QStringLiteral("SELECT * FROM Test2")) +
               sql(db, QStringLiteral("SELECT * FROM Test3"));
    }

    QTemporaryDir dir;
    QString db;
    QMap<QString, int> made;
    toolkit::Window* window = nullptr;
    // Collects the message boxes shown, read through shown() and prompts().
    testing_support::MessageBoxes boxes;
    // Counts how many times a command ended the program; it is not reset between passes within one
    // test.
    testing_support::EndProgram ends;
};

// ---- What both windows share -------------------------------------------------------

class BothWindows : public GradeWindows, public ::testing::WithParamInterface<const char*> {
protected:
    QString name() const { return QString::fromUtf8(GetParam()); }
    // The buttons that empty the boxes differ in name only.
    const char* clearButton() const { return name() == QLatin1String("Form2") ? "C7" : "Command2"; }
};

// Each TEST_P below runs once against Form2 and once against Form3.
INSTANTIATE_TEST_SUITE_P(Windows, BothWindows, ::testing::Values("Form2", "Form3"));

TEST_P(BothWindows, NextVisitsEveryRowThenStaysOnTheLast)
{
    exec(db, QString::fromUtf8(kDemo));
    open(name());
    const QStringList rows = viewRows();
    QStringList sorted = rows;
    sorted.sort();
    // The set is checked sorted, but rows keeps the engine's order, which the navigation must
    // follow.
    ASSERT_EQ(sorted, QStringList({"S1/C1", "S1/C2", "S2/C1"})) << "orphan marks and idle students give no row";
    QStringList visited{row()};
    for (int i = 0; i < 5; ++i) {
        click("C4");
        visited << row();
    }
    // From rows[0], five clicks of C4 give rows[1], rows[2] and then rows[2] three more times. The
    // six entries are r0 r1 r2 r2 r2 r2.
    EXPECT_EQ(visited, rows + QStringList({rows[2], rows[2], rows[2]}));
    // C6 goes to the last row, C5 to the first and C4 to the next.
    click("C6");
    EXPECT_EQ(row(), rows[2]);
    click("C5");
    EXPECT_EQ(row(), rows[0]);
    click("C4");
    EXPECT_EQ(row(), rows[1]);
    // Reaching the end of the view and pressing next again raises no message.
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.prompts().join('\n').toStdString();
}

TEST_P(BothWindows, WithOneRowEveryButtonKeepsIt)
{
    exec(db, QStringLiteral("INSERT INTO Test1 VALUES ('S1','Ann','F',20); INSERT INTO Test3 VALUES ('C1','Maths',4);"
                            "INSERT INTO Test2 VALUES ('S1','C1',90);"));
    open(name());
    // The sequence tries next, last, first and next twice; with a single row, each must keep
    // showing it.
    for (const char* button : {"C4", "C6", "C5", "C4", "C4"}) {
        click(button);
        EXPECT_EQ(shown(), QStringList({"S1", "Ann", "F", "20", "C1", "90", "Maths", "4"})) << button;
    }
    EXPECT_TRUE(boxes.shown().isEmpty());
}

// An empty view and a database that cannot be opened leave no current row: every
// navigation button reports its failure once and the program goes on.
TEST_P(BothWindows, WithoutRowsNavigationReportsAndTheRestWorks)
{
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing database" : "empty view");
        if (missing) {
            registerWindows();
            // The second pass points at a file inside a folder that does not exist, so the data
            // control cannot open it.
            db = dir.filePath(QStringLiteral("nowhere/test2.mdb"));
        }
        boxes.clear();
        open(name());
        EXPECT_EQ(boxes.shown().size(), missing ? 1 : 0) << "the data control reports its own failure to open";
        EXPECT_EQ(shown(), QStringList(8, QString()));
        for (const char* button : {"C5", "C6", "C4"}) {
            boxes.clear();
            // Setting the hourglass before each click shows that the button puts the pointer back
            // to Default even when it fails.
            toolkit::setMousePointer(toolkit::Pointer::Hourglass);
            click(button);
            EXPECT_EQ(boxes.shown().size(), 1) << button;
            EXPECT_EQ(toolkit::mousePointer(), toolkit::Pointer::Default) << button;
        }
        boxes.clear();
        click(clearButton());
        EXPECT_TRUE(boxes.shown().isEmpty());
        click("C8");
        // The count is cumulative across the two passes, so it reads 1 after the first and 2 after
        // the second.
        EXPECT_EQ(ends.count(), missing ? 2 : 1);
    }
}

TEST_P(BothWindows, LooksAsDesigned)
{
    exec(db, QString::fromUtf8(kDemo));
    open(name());
    const bool console = name() == QLatin1String("Form2");
    EXPECT_EQ(window->windowTitle(), console ? QStringLiteral("学生Quenlo") : QStringLiteral("Form3"));
    EXPECT_EQ(window->geometry(),
              console ? toolkit::twipsRect(6945, 5685, 6465, 6990) : toolkit::twipsRect(7815, 3390, 6630, 4845));

    auto* data1 = control<data::DataControl>("Data1");
    EXPECT_EQ(data1->Caption(), QStringLiteral("Data1"));
    EXPECT_TRUE(data1->isVisible());
    EXPECT_EQ(data1->geometry(),
              console ? toolkit::twipsRect(240, 5760, 2415, 525) : toolkit::twipsRect(960, 4080, 2460, 525));
    // Only Form3's record source begins with a line break before the same statement.
    EXPECT_EQ(data1->RecordSource(), console ? kStatement : QStringLiteral("\r\n") + kStatement);
    EXPECT_EQ(data1->ReadOnly(), !console);
    EXPECT_EQ(data1->DatabaseName(), db);

    auto* title = control<QLabel>("Label4");
    EXPECT_EQ(title->text(), console ? QStringLiteral("学生Quenlo") : QStringLiteral("学生Tavisk"));
    EXPECT_EQ(title->font().family(), QStringLiteral("宋体"));
    EXPECT_EQ(title->font().pointSize(), 18);
    EXPECT_TRUE(title->font().bold() && title->font().italic());

    // Each field label stands left of its box, sized to its text, in the default font; where
    // its colon reaches under the box, the box is drawn over it.
    const char* labels[][3] = {{"Label1", "学号：", "T1"}, {"Label2", "姓名：", "T2"},  {"Label11", "性别：", "T3"},
                               {"Label3", "年龄：", "T4"}, {"Label6", "课号：", "T6"},  {"Label9", "课程：", "T9"},
                               {"Label7", "成绩：", "T7"}, {"Label10", "学分：", "T10"}};
    for (const auto& l : labels) {
        auto* label = control<QLabel>(l[0]);
        auto* box = control(l[2]);
        EXPECT_EQ(label->text(), QString::fromUtf8(l[1]));
        EXPECT_EQ(label->size(), label->sizeHint()) << l[0];
        EXPECT_FALSE(label->autoFillBackground()) << l[0];
        EXPECT_EQ(label->font(), QApplication::font()) << l[0];
        EXPECT_LT(label->geometry().left(), box->geometry().left()) << l[0];
        // Later siblings paint above earlier ones, so a label created before its box is drawn
        // under it where the two overlap.
        EXPECT_LT(window->children().indexOf(label), window->children().indexOf(box)) << l[0];
        EXPECT_TRUE(label->geometry().top() >= box->geometry().top() &&
                    label->geometry().top() < box->geometry().bottom())
            << l[0];
        EXPECT_EQ(box->size(), toolkit::twipsRect(0, 0, 1695, 495).size()) << l[2];
    }
    for (auto* b : window->findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->text().contains('&')) << b->objectName().toStdString();
        // Without default buttons, Return in a box presses nothing; in Form1, Return moves focus
        // instead (see Roads).
        EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->objectName().toStdString();
        EXPECT_EQ(b->size(), toolkit::twipsRect(0, 0, 1455, 375).size());
    }

    // The focus starts where the window says and Tab walks its order, wrapping round.
    const QStringList order =
        console ? QStringList{"C8", "C3", "C4", "C7", "C2", "C5", "C6", "C1", "T1", "T2", "T3", "T4", "T6", "T7", "T9",
                              "T10", "C8"}
                : QStringList{"T10", "T9", "T7", "T6", "T4", "T3", "T2", "T1", "C6", "C5", "C4", "C8", "Command1",
                              "Command2", "T10"};
    QStringList walked;
    for (int i = 0; i < order.size(); ++i) {
        QWidget* f = QApplication::focusWidget();
        // Recording "(none)" turns a lost focus into a visible mismatch instead of a null
        // dereference.
        walked << (f ? f->objectName() : QStringLiteral("(none)"));
        if (f)
            QTest::keyClick(f, Qt::Key_Tab);
    }
    EXPECT_EQ(walked, order);
}

// ---- The grade console ----------------------------------------------------------------

class Console : public GradeWindows {
protected:
    void SetUp() override
    {
        GradeWindows::SetUp();
        exec(db, QString::fromUtf8(kDemo));
        open(QStringLiteral("Form2"));
        // Tests below name rows as S1/C1, S1/C2, S2/C1 by position, so this order is asserted once
        // here.
        ASSERT_EQ(viewRows(), QStringList({"S1/C1", "S1/C2", "S2/C1"})) << "the tests take the engine's order";
    }
};

TEST_F(Console, AMoveWritesOnlyTheTypedColumnsToTheirTables)
{
    const QStringList before = tables();
    type("T7", QStringLiteral("95.5"));
    type("T2", QStringLiteral("Amy"));
    // The typed mark and name are written only when the move to S1/C2 happens.
    click("C4");
    EXPECT_EQ(row(), QStringLiteral("S1/C2"));
    // The student's new name shows on her other mark, read as that row became current.
    EXPECT_EQ(text("T2"), QStringLiteral("Amy"));
    QStringList expected = before;
    // Stored marks read back with one decimal, so the expected Test2 line becomes "S1|C1|95.5".
    // The Test1 line for S1 changes its name only.
    expected.replaceInStrings(QStringLiteral("S1|Ann|"), QStringLiteral("S1|Amy|"));
    expected.replaceInStrings(QStringLiteral("S1|C1|90.0"), QStringLiteral("S1|C1|95.5"));
    EXPECT_EQ(tables(), expected);
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.prompts().join('\n').toStdString();
}

TEST_F(Console, ClearAllIsWrittenAtTheNextMove)
{
    const QStringList before = tables();
    click("C7");
    EXPECT_EQ(shown(), QStringList(8, QString()));
    EXPECT_EQ(tables(), before) << "clearing writes nothing by itself";
    // Keep the row's keys so that the engine takes the emptied values.
    type("T1", QStringLiteral("S1"));
    type("T6", QStringLiteral("C1"));
    // Moving to the first row writes the emptied columns as NULL. The join still matches on the
    // kept keys, so S1/C1 comes back with its other boxes empty.
    click("C5");
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.prompts().join('\n').toStdString();
    EXPECT_EQ(sql(db, QStringLiteral("SELECT * FROM Test1 WHERE SNo='S1'")), QStringList{"S1|NULL|NULL|NULL"});
    EXPECT_EQ(sql(db, QStringLiteral("SELECT * FROM Test2 WHERE SNo='S1'")), QStringList({"S1|C1|NULL", "S1|C2|85.0"}));
    EXPECT_EQ(sql(db, QStringLiteral("SELECT * FROM Test3 WHERE CNo='C1'")), QStringList{"C1|NULL|NULL"});
    EXPECT_EQ(shown(), QStringList({"S1", "", "", "", "C1", "", "", ""}));
}

TEST_F(Console, ARefusedWriteAtAMoveIsReportedOnceAndChangesNothing)
{
    const QStringList before = tables();
    for (const char* button : {"C4", "C6", "C5"}) {
        click("C7"); // an emptied student number is refused
        boxes.clear();
        toolkit::setMousePointer(toolkit::Pointer::Hourglass);
        click(button);
        // Each refused write shows exactly one message, whichever button triggered it.
        EXPECT_EQ(boxes.shown().size(), 1) << button;
        EXPECT_EQ(toolkit::mousePointer(), toolkit::Pointer::Default);
        EXPECT_EQ(tables(), before) << button;
    }
}

// After "清空所有" every way out is refused; each refusal names the field to mend by the
// window's own label for it, so that the user can retype it.
TEST_F(Console, ARefusedWriteNamesTheFieldByItsLabel)
{
    // Each prompt is the engine's error text followed by the field's label text in parentheses,
    // without the label's trailing colon.
    const QString required = data::describeError(data::err::RequiredValue);
    const QString tooLong = data::describeError(data::err::TextTooLong);
    struct Case {
        const char* what;
        std::function<void()> edit;
        QString prompt;
    };
    const Case cases[] = {
        {"every box emptied", [&] { click("C7"); }, required + QStringLiteral("（学号）")},
        {"emptied, the student number retyped", [&] { click("C7"); type("T1", QStringLiteral("S1")); },
         required + QStringLiteral("（课号）")},
        {"a name too long", [&] { type("T2", QString(21, QLatin1Char('x'))); }, tooLong + QStringLiteral("（姓名）")},
        {"a course name too long", [&] { type("T9", QString(51, QLatin1Char('y'))); },
         tooLong + QStringLiteral("（课程）")},
    };
    const QStringList before = tables();
    for (const Case& c : cases) {
        registerWindows(); // each case from the row as stored
        open(QStringLiteral("Form2"));
        // There are five ways out: three buttons, the data control's own Next tool button, and
        // unloading the window, which must return false.
        for (const char* way : {"C5", "C6", "C4", "Next", "close"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + way);
            // The edits replace text or clear all, so repeating them before each way leaves the
            // same boxes.
            c.edit();
            boxes.clear();
            if (QLatin1String(way) == QLatin1String("Next"))
                QTest::mouseClick(control<data::DataControl>("Data1")->findChild<QToolButton*>(QStringLiteral("Next")),
                                  Qt::LeftButton);
            else if (QLatin1String(way) == QLatin1String("close"))
                EXPECT_FALSE(toolkit::unload(QStringLiteral("Form2")));
            else
                click(way);
            ASSERT_EQ(boxes.shown().size(), 1);
            EXPECT_EQ(boxes.shown()[0].prompt, c.prompt);
            EXPECT_EQ(tables(), before);
            EXPECT_EQ(toolkit::mousePointer(), toolkit::Pointer::Default);
            // ASSERT, because a window that unloaded would leave the remaining ways nothing to
            // click.
            ASSERT_TRUE(toolkit::isLoaded(QStringLiteral("Form2")));
        }
    }
}

TEST_F(Console, UnloadWritesTheEditedRowAndExitWritesNothing)
{
    type("T7", QStringLiteral("66"));
    // C8 ends the program without writing, so the stored mark is still 90.0.
    click("C8");
    EXPECT_EQ(ends.count(), 1);
    EXPECT_EQ(sql(db, QStringLiteral("SELECT mark FROM Test2 WHERE SNo='S1' AND CNo='C1'")), QStringList{"90.0"});
    // Unloading, unlike C8, writes the edited row.
    EXPECT_TRUE(toolkit::unload(QStringLiteral("Form2")));
    EXPECT_EQ(sql(db, QStringLiteral("SELECT mark FROM Test2 WHERE SNo='S1' AND CNo='C1'")), QStringList{"66.0"});
}

// The database file moved away while the console holds typed text: the frame's close reports
// that once, through the control's own message, and the console goes.
TEST_F(Console, FrameCloseAfterTheFileWasMovedAwayReportsItOnceAndUnloads)
{
    type("T2", QStringLiteral("Amy"));
    const QString aside = dir.filePath(QStringLiteral("aside.mdb"));
    ASSERT_TRUE(QFile::rename(db, aside));
    boxes.clear();
    QPointer<QWidget> console = window;
    window->close();
    // Deferred deletes are delivered here so the QPointer can show that the console was destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(boxes.prompts(), QStringList{data::describeError(data::err::FileReplaced)});
    EXPECT_FALSE(toolkit::isLoaded(QStringLiteral("Form2")));
    EXPECT_TRUE(console.isNull());
    ASSERT_TRUE(QFile::rename(aside, db));
    // Once the file is back, the name is still Ann, so nothing was written to it.
    EXPECT_EQ(sql(db, QStringLiteral("SELECT name FROM Test1 WHERE SNo='S1'")), QStringList{"Ann"});
}

TEST_F(Console, EditorButtonsShowOneEditorEach)
{
    const struct {
        const char* button;
        const char* editor;
    } cases[] = {{"C1", "Test1"}, {"C2", "Test2"}, {"C3", "Test3"}};
    for (const auto& c : cases) {
        const QString editor = QString::fromUtf8(c.editor);
        click(c.button);
        // The second click must show the same editor, so made stays at 1.
        click(c.button);
        ASSERT_TRUE(toolkit::isLoaded(editor)) << c.editor;
        EXPECT_TRUE(toolkit::loaded(editor)->isVisible());
        EXPECT_EQ(made[editor], 1) << c.editor;
    }
    EXPECT_TRUE(window->isVisible());
    // Opening editors moves the console neither to another row nor out of view.
    EXPECT_EQ(row(), QStringLiteral("S1/C1"));
}

// ---- The student query window ---------------------------------------------------------

class Query : public GradeWindows {
protected:
    void SetUp() override
    {
        GradeWindows::SetUp();
        exec(db, QString::fromUtf8(kDemo));
        open(QStringLiteral("Form3"));
        before = tables();
        rows = viewRows();
        // What each row shows, read before anything is typed.
        for (int i = 0; i < rows.size(); ++i) {
            stored[row()] = shown();
            click("C4");
        }
        click("C5");
        // Three keys confirm that student and course number tell the rows apart.
        ASSERT_EQ(stored.size(), 3);
    }
    QStringList rows;
    QStringList before;
    QMap<QString, QStringList> stored;
};

TEST_F(Query, NothingTypedOrClearedIsWritten)
{
    for (const char* button : {"C5", "C6", "C4"}) {
        // Each pass starts from the first row, clears the boxes and types a mark and a name before
        // pressing the button.
        click("C5");
        click("Command2");
        EXPECT_EQ(shown(), QStringList(8, QString()));
        type("T7", QStringLiteral("100"));
        type("T2", QStringLiteral("Zed"));
        click(button);
        EXPECT_EQ(tables(), before) << button;
        // Whichever row the button lands on, its stored values replace the typed and cleared text.
        EXPECT_EQ(shown(), stored.value(row())) << button << ": the stored values come back";
    }
    type("T7", QStringLiteral("1"));
    // Unlike Form2, unloading Form3 with typed text writes nothing.
    EXPECT_TRUE(toolkit::unload(QStringLiteral("Form3")));
    EXPECT_EQ(tables(), before);
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.prompts().join('\n').toStdString();
}

TEST_F(Query, MainMenuAndBackKeepTheRowAndTheBoxes)
{
    click("C4");
    click("C4");
    click("Command2");
    // After two moves Form3 is on rows[2] with cleared boxes; Command1 hides it and shows Form1.
    click("Command1");
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(toolkit::isLoaded(QStringLiteral("Form1")));
    EXPECT_TRUE(toolkit::loaded(QStringLiteral("Form1"))->isVisible());

    toolkit::hide(QStringLiteral("Form1"));
    // Showing it again returns the same window, so it was hidden rather than destroyed.
    EXPECT_EQ(toolkit::show(QStringLiteral("Form3")), window);
    EXPECT_EQ(shown(), QStringList(8, QString()));
    click("C4"); // on the last row: shows it again, stored
    EXPECT_EQ(row(), rows[2]);
    // T2 must match the student of whichever row is shown.
    EXPECT_EQ(text("T2"), text("T1") == QLatin1String("S1") ? QStringLiteral("Ann") : QStringLiteral("Bob"));

    click("C5");
    click("C4");
    click("Command1");
    toolkit::show(QStringLiteral("Form3"));
    // First, then next, puts it on rows[1], and the trip to the menu and back keeps that row.
    EXPECT_EQ(row(), rows[1]);
    // Form1 was built only once, on the first trip; the second trip reused it.
    EXPECT_EQ(made[QStringLiteral("Form1")], 1);
    EXPECT_EQ(tables(), before);
}

// ---- The roads from the sign-in window ----------------------------------------------

class Roads : public GradeWindows {
protected:
    void SetUp() override
    {
        GradeWindows::SetUp();
        exec(db, QString::fromUtf8(kDemo));
        toolkit::registerWindow(QStringLiteral("Form1"), [] {
            // The sign-in check accepts only user "1001" with password "pw", each compared after
            // trimming whitespace.
            return new windows::Form1([](const QString& user, const QString& password) {
                return user.trimmed() == QLatin1String("1001") && password.trimmed() == QLatin1String("pw");
            });
        });
        for (const QString& name : {QStringLiteral("Test1"), QStringLiteral("Test2"), QStringLiteral("Test3")})
            toolkit::registerWindow(name, [this, name] { return new windows::TableEditor(name, db); });
        form1 = open(QStringLiteral("Form1"));
    }
    toolkit::Window* shownWindow(const char* name) const
    {
        toolkit::Window* w = toolkit::loaded(QString::fromUtf8(name));
        // A loaded but hidden window counts as null, so a hidden window compares equal to nullptr.
        return w && w->isVisible() ? w : nullptr;
    }
    toolkit::Window* form1 = nullptr;
};

TEST_F(Roads, TeacherSignsInCorrectsAMarkBesideTheConsoleAndLeaves)
{
    click("C3");
    QTest::keyClicks(control("T1"), QStringLiteral("1001"));
    // Return in the user box moves focus to the next box, where the password is then typed.
    QTest::keyClick(control("T1"), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pw"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Exactly one message is shown on a successful sign-in.
    EXPECT_EQ(boxes.prompts(), QStringList{QStringLiteral("登陆成功")});
    EXPECT_EQ(shownWindow("Form1"), nullptr);
    ASSERT_NE(shownWindow("Form2"), nullptr);
    window = shownWindow("Form2");
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // C8 comes first in the console's Tab order, as LooksAsDesigned walks it.
    EXPECT_EQ(QApplication::focusWidget(), control("C8"));
    EXPECT_EQ(row(), QStringLiteral("S1/C1"));

    // The mark editor beside the console: a new mark added there is the editor's business;
    // the console keeps its row and reads nothing again.
    click("C2");
    toolkit::Window* editor = shownWindow("Test2");
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(editor->findChild<QWidget*>(QStringLiteral("cmdAdd")), Qt::LeftButton);
    const char* typed[] = {"S3", "C2", "70"};
    for (int i = 0; i < 3; ++i)
        QTest::keyClicks(editor->findChild<QWidget*>(QStringLiteral("txtFields(%1)").arg(i)), QString::fromUtf8(typed[i]));
    QTest::mouseClick(editor->findChild<QWidget*>(QStringLiteral("cmdUpdate")), Qt::LeftButton);
    EXPECT_EQ(sql(db, QStringLiteral("SELECT * FROM Test2 WHERE SNo='S3'")), QStringList{"S3|C2|70.0"});
    QTest::mouseClick(editor->findChild<QWidget*>(QStringLiteral("cmdClose")), Qt::LeftButton);
    // Processing pending events lets the editor's close finish before it is checked.
    QTest::qWait(0);
    EXPECT_FALSE(toolkit::isLoaded(QStringLiteral("Test2")));
    EXPECT_EQ(row(), QStringLiteral("S1/C1"));
    click("C6");
    // The view now has a fourth row, S3/C2, yet the console still moves over the three rows it
    // read at opening.
    EXPECT_EQ(row(), viewRows().value(2)) << "the console's record source was read once";

    const QStringList before = tables();
    click("C8");
    EXPECT_EQ(ends.count(), 1);
    EXPECT_EQ(tables(), before);
    // Leaving through C8 adds no message to the single sign-in one.
    EXPECT_EQ(boxes.prompts(), QStringList{QStringLiteral("登陆成功")});
}

TEST_F(Roads, StudentQueriesGoesBackToTheMenuAndReturns)
{
    click("C4");
    EXPECT_EQ(shownWindow("Form1"), nullptr);
    window = shownWindow("Form3");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // T10 comes first in Form3's Tab order.
    EXPECT_EQ(QApplication::focusWidget(), control("T10"));
    click("C4");
    const QString second = row();
    click("Command1");
    EXPECT_EQ(shownWindow("Form3"), nullptr);
    ASSERT_EQ(shownWindow("Form1"), form1);
    EXPECT_EQ(form1->findChild<QLabel*>(QStringLiteral("Label3(1)"))->text(), QStringLiteral("欢迎登陆学生Tavisk"));
    // Back at the menu, Form1 hides its T1 and T2 boxes.
    EXPECT_FALSE(form1->findChild<QWidget*>(QStringLiteral("T1"))->isVisible());
    EXPECT_FALSE(form1->findChild<QWidget*>(QStringLiteral("T2"))->isVisible());

    QTest::mouseClick(form1->findChild<QWidget*>(QStringLiteral("C4")), Qt::LeftButton);
    // Taking the student road again shows the same Form3, still on the row it had before going
    // back.
    EXPECT_EQ(shownWindow("Form3"), window);
    EXPECT_EQ(row(), second);
    click("C8");
    EXPECT_EQ(ends.count(), 1);
    EXPECT_TRUE(boxes.shown().isEmpty());
}

} // namespace
