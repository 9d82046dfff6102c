// Every window as designed: each control's kind, text, place, size, visibility, font and binding,
// one named case per control, so that a control moved, swapped or rebound fails on its own row.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <data/DataControl.h>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <support/DataFixture.h>
#include <support/Harness.h>
#include <toolkit/Controls.h>
#include <toolkit/GraphicalButton.h>
#include <toolkit/MessageBox.h>
#include <toolkit/Twips.h>
#include <toolkit/Window.h>
#include <toolkit/Windows.h>
#include <vector>
#include <windows/Form1.h>
#include <windows/Form2.h>
#include <windows/Form3.h>
#include <windows/TableEditor.h>

namespace {

// ---- The tables ------------------------------------------------------------------------

enum class Kind { Label, TextBox, Button, DataControl };

// One control as its window's table expects it; each builder below returns a changed copy, so a
// table entry can chain them.
struct Row {
    QString window;
    QString name;
    Kind kind = Kind::Label;
    QString text;         // caption, text at start, or the data control's caption
    // When set, the control's text must start with text and be longer than it.
    bool textIsPrefix = false;
    QRect twips;          // left, top, width, height; a label's size is the one it has before sizing itself
    // Compared with isVisible once the window is shown.
    bool visible = true;
    QString family;       // empty: the window's default font
    // Size, bold and italic are compared only when family is not empty.
    double points = 0;
    bool bold = false;
    bool italic = false;
    QString bound;        // a box's DataField, a data control's record source
    bool readOnly = false;
    int lengthLimit = 0;  // characters; 0 for none
    // Compared for labels only, and only on the horizontal bits.
    Qt::Alignment align = Qt::AlignLeft;
    // A label's autoFillBackground.
    bool opaque = false;

    Row hidden() const { Row r = *this; r.visible = false; return r; }
    Row font(const char* f, double pt, bool b, bool i) const
    {
        Row r = *this;
        r.family = QString::fromUtf8(f);
        r.points = pt;
        r.bold = b;
        r.italic = i;
        return r;
    }
    Row aligned(Qt::Alignment a) const { Row r = *this; r.align = a; return r; }
    Row limit(int n) const { Row r = *this; r.lengthLimit = n; return r; }
    Row opaqueBackground() const { Row r = *this; r.opaque = true; return r; }
    Row prefix() const { Row r = *this; r.textIsPrefix = true; return r; }
    Row readOnlySource() const { Row r = *this; r.readOnly = true; return r; }
};

// gtest finds this overload when it prints a parameter, so a failure names the control as
// window.name.
void PrintTo(const Row& r, std::ostream* os) { *os << r.window.toStdString() << '.' << r.name.toStdString(); }

// Positions stay in twips here and are converted through toolkit::twipsRect only when compared.
Row row(const char* w, const char* name, Kind kind, const QString& text, int l, int t, int wd, int h)
{
    Row r;
    r.window = QString::fromUtf8(w);
    r.name = QString::fromUtf8(name);
    r.kind = kind;
    r.text = text;
    r.twips = QRect(l, t, wd, h);
    return r;
}
Row label(const char* w, const char* name, const char* caption, int l, int t, int wd, int h)
{
    return row(w, name, Kind::Label, QString::fromUtf8(caption), l, t, wd, h);
}
// An empty column leaves the box unbound, and its text must then be empty.
Row box(const char* w, const char* name, const char* column, int l, int t, int wd, int h)
{
    Row r = row(w, name, Kind::TextBox, QString(), l, t, wd, h);
    r.bound = QString::fromUtf8(column);
    return r;
}
Row button(const char* w, const char* name, const char* caption, int l, int t, int wd, int h)
{
    return row(w, name, Kind::Button, QString::fromUtf8(caption), l, t, wd, h);
}
// A data control is always named Data1; bound holds its record source.
Row dataControl(const char* w, const char* caption, const QString& source, int l, int t, int wd, int h)
{
    Row r = row(w, "Data1", Kind::DataControl, QString::fromUtf8(caption), l, t, wd, h);
    r.bound = source;
    return r;
}

// The entries are hidden at start; Label1 is checked by prefix only.
std::vector<Row> form1Rows()
{
    const char* w = "Form1";
    return {
        label(w, "Label3(1)", "欢迎登陆学生Quenlo", 360, 0, 4500, 360).font("隶书", 18, true, true),
        label(w, "Label3(0)", "用户", 480, 720, 375, 180).hidden().aligned(Qt::AlignHCenter),
        label(w, "Label2", "密码", 480, 1200, 360, 180).hidden().aligned(Qt::AlignRight),
        box(w, "T1", "", 960, 600, 2655, 495).hidden().font("宋体", 12, false, false),
        box(w, "T2", "", 960, 1080, 2655, 495).hidden(),
        button(w, "C1", "确定", 960, 1680, 975, 375),
        button(w, "C3", "教师管理", 2160, 1680, 975, 375),
        button(w, "C2", "退出", 960, 2160, 975, 375),
        button(w, "C4", "学生查询", 2160, 2160, 975, 375),
        label(w, "Label1", "制作人：", 960, 4440, 1725, 285)
            .prefix()
            .aligned(Qt::AlignHCenter)
            .font("华文行楷", 14.25, false, true),
    };
}

// The console and the query window: the same fields in other places.
struct GradePlaces {
    // Left and top in twips of each field, in the order of the comment below.
    int titleLeft, titleTop;
    int labels[8][2]; // 学号 姓名 性别 年龄 课号 课程 成绩 学分
    int boxes[8][2];
};

// The title, the fields, and then the window's buttons and data control.
std::vector<Row> gradeRows(const char* w, const char* title, const GradePlaces& p, std::initializer_list<Row> rest)
{
    // The four arrays are parallel: entry i of labelNames goes with captions[i], and entry i of
    // boxNames with columns[i], whatever number their names carry.
    static const char* const labelNames[] = {"Label1", "Label2", "Label11", "Label3",
                                             "Label6", "Label9", "Label7",  "Label10"};
    static const char* const captions[] = {"学号：", "姓名：", "性别：", "年龄：", "课号：", "课程：", "成绩：", "学分："};
    static const char* const boxNames[] = {"T1", "T2", "T3", "T4", "T6", "T9", "T7", "T10"};
    // SNo is in Test1 and Test2, and CNo in Test2 and Test3, so the joined view's boxes bind those
    // two by table-qualified names.
    static const char* const columns[] = {"Test1.SNo", "name", "sex", "age", "Test2.CNo", "class", "mark", "xuefen"};
    std::vector<Row> rows{label(w, "Label4", title, p.titleLeft, p.titleTop, 3000, 360).font("宋体", 18, true, true)};
    for (int i = 0; i < 8; ++i)
        rows.push_back(label(w, labelNames[i], captions[i], p.labels[i][0], p.labels[i][1], 540, 180));
    for (int i = 0; i < 8; ++i)
        rows.push_back(box(w, boxNames[i], columns[i], p.boxes[i][0], p.boxes[i][1], 1695, 495));
    rows.insert(rows.end(), rest);
    return rows;
}

// Form2's data control reads the grade view, and its record source must equal gradeViewSql()
// exactly.
std::vector<Row> form2Rows()
{
    const char* w = "Form2";
    return gradeRows(
        w, "学生Quenlo",
        {1080, 120,
         {{0, 1080}, {0, 1560}, {0, 2040}, {0, 2520}, {2280, 1080}, {2280, 1560}, {2280, 2160}, {2280, 2640}},
         {{480, 960}, {480, 1440}, {480, 1920}, {480, 2400}, {2880, 960}, {2880, 1440}, {2880, 1920}, {2880, 2400}}},
        {
            button(w, "C1", "添加学号", 480, 3360, 1455, 375),
            button(w, "C2", "修改分数", 480, 3840, 1455, 375),
            button(w, "C3", "添加课程", 480, 4320, 1455, 375),
            button(w, "C7", "清空所有", 480, 4800, 1455, 375),
            button(w, "C5", "首条", 3000, 3360, 1455, 375),
            button(w, "C6", "尾条", 3000, 3840, 1455, 375),
            button(w, "C4", "下一条", 3000, 4320, 1455, 375),
            button(w, "C8", "退出", 3000, 4800, 1455, 375),
            dataControl(w, "Data1", testing_support::gradeViewSql(), 240, 5760, 2415, 525),
        });
}

// Form3's record source is the same view text after a leading line break, compared exactly, and
// its data control is read-only.
std::vector<Row> form3Rows()
{
    const char* w = "Form3";
    return gradeRows(
        w, "学生Tavisk",
        {1200, 0,
         {{360, 960}, {360, 1440}, {360, 1920}, {360, 2400}, {2640, 960}, {2640, 1440}, {2640, 2040}, {2640, 2520}},
         {{840, 840}, {840, 1320}, {840, 1800}, {840, 2280}, {3240, 840}, {3240, 1320}, {3240, 1800}, {3240, 2280}}},
        {
            button(w, "C5", "首条", 840, 3000, 1455, 375),
            button(w, "C4", "下一条", 2520, 3000, 1455, 375),
            button(w, "Command1", "主菜单", 4320, 3000, 1455, 375),
            button(w, "C6", "尾条", 840, 3480, 1455, 375),
            button(w, "Command2", "清除", 2520, 3480, 1455, 375),
            button(w, "C8", "退出", 4320, 3480, 1455, 375),
            dataControl(w, "Data1", QStringLiteral("\r\n") + testing_support::gradeViewSql(), 960, 4080, 2460, 525)
                .readOnlySource(),
        });
}

// An editor's field: its label at (labelLeft, labelTop), its box bound to column at (boxLeft, boxTop).
struct EditorFieldPlace {
    const char* caption;
    int labelLeft, labelTop;
    const char* column;
    int boxLeft, boxTop;
};

// The six buttons in the order cmdAdd, cmdDelete, cmdRefresh, cmdUpdate, cmdClose, Command1.
using EditorButtonPlaces = int[6][2];

// Field i gets the names lblLabels(i) and txtFields(i), a 450 by 180 label and a 1935 by 285 box;
// the six buttons are 975 by 300; the data strip starts at the left edge, spans the given width
// and reads the table named like its window.
std::vector<Row> editorRows(const char* w, std::initializer_list<EditorFieldPlace> fields,
                            const EditorButtonPlaces& buttons, int dataTop, int width)
{
    std::vector<Row> rows;
    int i = 0;
    for (const EditorFieldPlace& f : fields) {
        // The UTF-8 bytes live in these locals so that constData() stays valid while label() and
        // box() copy it.
        const QByteArray l = QStringLiteral("lblLabels(%1)").arg(i).toUtf8();
        const QByteArray b = QStringLiteral("txtFields(%1)").arg(i).toUtf8();
        rows.push_back(label(w, l.constData(), f.caption, f.labelLeft, f.labelTop, 450, 180));
        rows.push_back(box(w, b.constData(), f.column, f.boxLeft, f.boxTop, 1935, 285));
        ++i;
    }
    static const char* const names[] = {"cmdAdd", "cmdDelete", "cmdRefresh", "cmdUpdate", "cmdClose", "Command1"};
    static const char* const captions[] = {"添加(&A)", "删除(&D)", "刷新(&R)", "更新(&U)", "关闭(&C)", "清空(&B)"};
    for (int b = 0; b < 6; ++b)
        rows.push_back(button(w, names[b], captions[b], buttons[b][0], buttons[b][1], 975, 300));
    // The strip starts empty; once the first row is current it carries the record position.
    rows.push_back(dataControl(w, "记录：1", QString::fromUtf8(w), 0, dataTop, width, 345));
    return rows;
}

// Test1's name box is limited to 20 characters and its sex box to 10; every other box has no
// limit.
std::vector<Row> test1Rows()
{
    auto rows = editorRows("Test1",
                           {{"学号:", 120, 60, "SNo", 840, 45},
                            {"名字:", 120, 375, "name", 840, 360},
                            {"性别:", 120, 705, "sex", 840, 675},
                            {"年龄:", 120, 1020, "age", 840, 1005}},
                           {{840, 1800}, {840, 2160}, {1800, 1800}, {1800, 1440}, {1800, 2160}, {840, 1440}}, 3270,
                           3405);
    // Limits are applied after the rows are built, since editorRows sets none.
    for (Row& r : rows) {
        if (r.name == QLatin1String("txtFields(1)"))
            r = r.limit(20);
        if (r.name == QLatin1String("txtFields(2)"))
            r = r.limit(10);
    }
    return rows;
}

// Test2's third label, the one for mark, fills its background.
std::vector<Row> test2Rows()
{
    auto rows = editorRows("Test2",
                           {{"学号:", 120, 60, "SNo", 720, 0},
                            {"课号:", 120, 360, "CNo", 720, 240},
                            {"分数:", 120, 600, "mark", 720, 480}},
                           {{480, 1320}, {480, 1680}, {1560, 960}, {1560, 1680}, {1560, 1320}, {480, 960}}, 2835, 3210);
    for (Row& r : rows)
        if (r.name == QLatin1String("lblLabels(2)"))
            r = r.opaqueBackground();
    return rows;
}

// Test3's class box is limited to 50 characters.
std::vector<Row> test3Rows()
{
    auto rows = editorRows("Test3",
                           {{"课号:", 120, 60, "CNo", 960, 0},
                            {"课程:", 120, 375, "class", 960, 360},
                            {"学分:", 120, 705, "xuefen", 960, 680}},
                           {{960, 1080}, {960, 1440}, {1920, 1440}, {1920, 1080}, {1920, 1800}, {960, 1800}}, 2430,
                           3480);
    for (Row& r : rows)
        if (r.name == QLatin1String("txtFields(1)"))
            r = r.limit(50);
    return rows;
}

// Any name other than the five checked here gets Test3's rows; only the names in kWindows are
// passed.
std::vector<Row> controlRows(const QString& window)
{
    if (window == QLatin1String("Form1"))
        return form1Rows();
    if (window == QLatin1String("Form2"))
        return form2Rows();
    if (window == QLatin1String("Form3"))
        return form3Rows();
    if (window == QLatin1String("Test1"))
        return test1Rows();
    if (window == QLatin1String("Test2"))
        return test2Rows();
    return test3Rows();
}

struct WindowRow {
    const char* name;
    const char* caption;
    QRect twips; // the client area on the screen
};

void PrintTo(const WindowRow& r, std::ostream* os) { *os << r.name; }

// Form2 is the one window whose caption differs from its name.
const WindowRow kWindows[] = {
    {"Form1", "Form1", {7080, 3210, 5430, 5265}},
    {"Form2", "学生Quenlo", {6945, 5685, 6465, 6990}},
    {"Form3", "Form3", {7815, 3390, 6630, 4845}},
    {"Test1", "Test1", {7995, 2655, 3405, 3615}},
    {"Test2", "Test2", {8550, 3030, 3210, 3180}},
    {"Test3", "Test3", {10035, 3585, 3480, 2775}},
};

// A test name from a control's name: "Label3(1)" becomes "Label3_1".
std::string caseName(const QString& name)
{
    std::string out;
    for (QChar c : name) {
        if (c.isLetterOrNumber() && c.unicode() < 0x80)
            out += char(c.unicode());
        else if (c == QLatin1Char('('))
            out += '_';
    }
    return out;
}

// ---- The windows, each opened afresh ---------------------------------------------------------

class SixWindows : public ::testing::Test {
protected:
    // The window list is reset first, so every test opens new windows; the folder member already
    // exists here, and each factory captures its path by value.
    void SetUp() override
    {
        toolkit::resetWindows();
        toolkit::registerWindow(QStringLiteral("Form1"), [] {
            return new windows::Form1([](const QString&, const QString&) { return false; });
        });
        const QString db = folder.database();
        toolkit::registerWindow(QStringLiteral("Form2"), [db] { return new windows::Form2(db); });
        toolkit::registerWindow(QStringLiteral("Form3"), [db] { return new windows::Form3(db); });
        for (const char* name : {"Test1", "Test2", "Test3"}) {
            const QString n = QString::fromUtf8(name);
            toolkit::registerWindow(n, [n, db] { return new windows::TableEditor(n, db); });
        }
    }
    // Sending the posted DeferredDelete events carries out any deleteLater() left by the reset
    // before the next test opens its windows.
    void TearDown() override
    {
        toolkit::resetWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A window that never becomes active is a failure, but it is still returned; callers stop on a
    // null result.
    toolkit::Window* open(const QString& name)
    {
        toolkit::Window* w = toolkit::show(name);
        EXPECT_TRUE(w && QTest::qWaitForWindowActive(w)) << name.toStdString();
        return w;
    }

    // Each test gets its own data folder filled with the sample rows.
    testing_support::DataFolder folder{testing_support::sampleRowsSql()};
    testing_support::MessageBoxes boxes;
    testing_support::EndProgram ends;
};

// The data control's caption stands for its text; a widget of any other kind gives an empty text.
QString textOf(QWidget* w)
{
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* d = qobject_cast<data::DataControl*>(w))
        return d->Caption();
    return QString();
}

// The toolkit's own types are required, so a plain Qt label, line edit or button fails its row.
bool isKind(QWidget* w, Kind kind)
{
    switch (kind) {
    case Kind::Label: return qobject_cast<toolkit::Label*>(w) != nullptr;
    case Kind::TextBox: return qobject_cast<toolkit::TextBox*>(w) != nullptr;
    case Kind::Button: return qobject_cast<toolkit::GraphicalButton*>(w) != nullptr;
    case Kind::DataControl: return qobject_cast<data::DataControl*>(w) != nullptr;
    }
    return false;
}

// ---- Each control as its window's table gives it ---------------------------------------------

class ControlLayout : public SixWindows, public ::testing::WithParamInterface<Row> {};

// The control must be a direct child of its window, found by its object name.
TEST_P(ControlLayout, MatchesItsTable)
{
    const Row& r = GetParam();
    toolkit::Window* window = open(r.window);
    ASSERT_TRUE(window);
    QWidget* c = window->findChild<QWidget*>(r.name, Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(c) << "no control " << r.name.toStdString();

    EXPECT_TRUE(isKind(c, r.kind)) << c->metaObject()->className();

    if (r.textIsPrefix) {
        EXPECT_TRUE(textOf(c).startsWith(r.text)) << textOf(c).toStdString();
        EXPECT_GT(textOf(c).size(), r.text.size()) << "something follows " << r.text.toStdString();
    } else if (r.kind != Kind::TextBox || r.bound.isEmpty()) {
        // A bound box shows its row, not a text of its own.
        EXPECT_EQ(textOf(c), r.text);
    }

    const QRect place = toolkit::twipsRect(r.twips.x(), r.twips.y(), r.twips.width(), r.twips.height());
    if (r.kind == Kind::Label) {
        // Kept where it was put, sized to its caption in its font.
        EXPECT_EQ(c->pos(), place.topLeft());
        EXPECT_EQ(c->size(), c->sizeHint()) << "sized to its caption";
        auto* l = static_cast<QLabel*>(c);
        // Vertical alignment bits are masked off and not compared.
        EXPECT_EQ(l->alignment() & Qt::AlignHorizontal_Mask, r.align);
        EXPECT_EQ(l->autoFillBackground(), r.opaque) << "opaque background";
    } else {
        EXPECT_EQ(c->geometry(), place);
    }

    EXPECT_EQ(c->isVisible(), r.visible);

    // With no family in the table, the control must not set a font of its own and must show the
    // window's font.
    if (r.family.isEmpty()) {
        EXPECT_FALSE(c->testAttribute(Qt::WA_SetFont)) << "a font of its own: " << c->font().toString().toStdString();
        EXPECT_EQ(c->font(), window->font());
    } else {
        EXPECT_EQ(c->font().family(), r.family);
        EXPECT_DOUBLE_EQ(c->font().pointSizeF(), r.points);
        EXPECT_EQ(c->font().bold(), r.bold);
        EXPECT_EQ(c->font().italic(), r.italic);
    }

    // A window without Data1, such as Form1, expects its boxes to have no bound column.
    auto* data1 = window->findChild<data::DataControl*>(QStringLiteral("Data1"), Qt::FindDirectChildrenOnly);
    if (auto* b = qobject_cast<toolkit::TextBox*>(c)) {
        // The data control, not the box, says which column a box is bound to.
        EXPECT_EQ(data1 ? data1->DataField(b) : QString(), r.bound) << "bound column";
        EXPECT_EQ(b->characterLimit(), r.lengthLimit) << "length limit"; // 0: any length
    }
    if (auto* d = qobject_cast<data::DataControl*>(c)) {
        EXPECT_EQ(d->RecordSource(), r.bound);
        EXPECT_EQ(d->ReadOnly(), r.readOnly);
    }
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) { return caseName(info.param.name); }

// One instantiation per window, so a failure reads like
// Form1/ControlLayout.MatchesItsTable/Label3_1.
INSTANTIATE_TEST_SUITE_P(Form1, ControlLayout, ::testing::ValuesIn(form1Rows()), rowName);
INSTANTIATE_TEST_SUITE_P(Form2, ControlLayout, ::testing::ValuesIn(form2Rows()), rowName);
INSTANTIATE_TEST_SUITE_P(Form3, ControlLayout, ::testing::ValuesIn(form3Rows()), rowName);
INSTANTIATE_TEST_SUITE_P(Test1, ControlLayout, ::testing::ValuesIn(test1Rows()), rowName);
INSTANTIATE_TEST_SUITE_P(Test2, ControlLayout, ::testing::ValuesIn(test2Rows()), rowName);
INSTANTIATE_TEST_SUITE_P(Test3, ControlLayout, ::testing::ValuesIn(test3Rows()), rowName);

// ---- Each window: its caption, its client area, and no control beyond its table ------------

class WindowLayout : public SixWindows, public ::testing::WithParamInterface<WindowRow> {};

// The expected child names come from the same tables as the control tests, so a control added to a
// window but not to its table fails here.
TEST_P(WindowLayout, CaptionClientAreaAndItsControls)
{
    const WindowRow& r = GetParam();
    toolkit::Window* window = open(QString::fromUtf8(r.name));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8(r.caption));
    EXPECT_EQ(window->geometry(), toolkit::twipsRect(r.twips.x(), r.twips.y(), r.twips.width(), r.twips.height()));
    // The window must use the application's default font.
    EXPECT_FALSE(window->testAttribute(Qt::WA_SetFont)) << "no font of its own";

    QStringList expected;
    for (const Row& c : controlRows(QString::fromUtf8(r.name)))
        expected << c.name;
    QStringList actual;
    for (QWidget* w : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        actual << w->objectName();
    expected.sort();
    actual.sort();
    EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowLayout, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<WindowRow>& info) { return std::string(info.param.name); });

// ---- Enter and Escape on a focused button press nothing; Space clicks it ------------------

struct KeyRow {
    QString window;
    QString button;
    Qt::Key key;
    const char* keyName;
    bool clicks;
};

void PrintTo(const KeyRow& r, std::ostream* os)
{
    *os << r.window.toStdString() << '.' << r.button.toStdString() << '+' << r.keyName;
}

// Every button of every window times the four keys: 4 buttons on Form1, 8 on Form2, 6 on Form3 and
// 6 on each editor give 24 buttons and 96 rows.
std::vector<KeyRow> keyRows()
{
    const struct {
        Qt::Key key;
        const char* name;
        bool clicks;
    } keys[] = {
        {Qt::Key_Return, "Return", false},
        {Qt::Key_Enter, "Enter", false},
        {Qt::Key_Escape, "Escape", false},
        {Qt::Key_Space, "Space", true},
    };
    std::vector<KeyRow> rows;
    for (const WindowRow& w : kWindows)
        for (const Row& c : controlRows(QString::fromUtf8(w.name)))
            if (c.kind == Kind::Button)
                for (const auto& k : keys)
                    rows.push_back({c.window, c.name, k.key, k.name, k.clicks});
    return rows;
}

class ButtonKeys : public SixWindows, public ::testing::WithParamInterface<KeyRow> {};

// Focus is waited for before any key is sent, since a key sent earlier would reach another widget.
TEST_P(ButtonKeys, OnlySpaceClicksTheFocusedButton)
{
    const KeyRow& r = GetParam();
    toolkit::Window* window = open(r.window);
    ASSERT_TRUE(window);
    auto* focused = window->findChild<QAbstractButton*>(r.button, Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(focused);
    focused->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == focused; }, 2000));

    QStringList clicked;
    // The connections go with this object, so no lambda holding clicked by reference can run after
    // the test ends.
    QObject watching; // the recording ends with the test
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString name = b->objectName();
        // Every button of the window records its clicks, so a key that clicks some other button is
        // seen too.
        QObject::connect(b, &QAbstractButton::clicked, &watching, [&clicked, name] { clicked << name; });
    }
    QTest::keyClick(focused, r.key);
    EXPECT_EQ(clicked, r.clicks ? QStringList{r.button} : QStringList{});
    // A key that must not click must also show no box, end nothing and leave the window shown.
    if (!r.clicks) {
        EXPECT_TRUE(boxes.shown().isEmpty());
        EXPECT_EQ(ends.count(), 0);
        EXPECT_TRUE(window->isVisible());
    }
}

// Names read like Form2_C1_Return.
INSTANTIATE_TEST_SUITE_P(Windows, ButtonKeys, ::testing::ValuesIn(keyRows()),
                         [](const ::testing::TestParamInfo<KeyRow>& info) {
                             return info.param.window.toStdString() + '_' + info.param.button.toStdString() + '_' +
                                    info.param.keyName;
                         });

// ---- Message-box flags: the icon and the buttons they pick ---------------------------------

struct FlagRow {
    int flags;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
};

void PrintTo(const FlagRow& r, std::ostream* os) { *os << "flags " << r.flags; }

// Values below 16 pick the buttons and 16, 32, 48 and 64 pick the icon, and the two add up: 33 is
// 32 + 1, Question with Ok and Cancel, and 17 is 16 + 1, Critical with Ok and Cancel.
const FlagRow kFlags[] = {
    {0, QMessageBox::NoIcon, QMessageBox::Ok},
    {1, QMessageBox::NoIcon, QMessageBox::Ok | QMessageBox::Cancel},
    {2, QMessageBox::NoIcon, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore},
    {3, QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
    {4, QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No},
    {5, QMessageBox::NoIcon, QMessageBox::Retry | QMessageBox::Cancel},
    {16, QMessageBox::Critical, QMessageBox::Ok},
    {32, QMessageBox::Question, QMessageBox::Ok},
    {48, QMessageBox::Warning, QMessageBox::Ok},
    {64, QMessageBox::Information, QMessageBox::Ok},
    // The ones the program passes: a refused sign-in, its last refusal.
    {33, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel},
    {17, QMessageBox::Critical, QMessageBox::Ok | QMessageBox::Cancel},
};

class MessageBoxFlags : public ::testing::TestWithParam<FlagRow> {};

// The look the flags map to is checked first, then the box msgBox really shows.
TEST_P(MessageBoxFlags, PickTheIconAndTheButtons)
{
    const FlagRow& r = GetParam();
    const toolkit::MessageBoxLook look = toolkit::messageBoxLook(r.flags);
    EXPECT_EQ(look.icon, r.icon);
    EXPECT_EQ(look.buttons, r.buttons);

    // The box that is shown is the one the flags pick.
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons shownButtons;
    bool seen = false;
    // The zero-delay timer runs inside the box's modal loop, where the box is the active modal
    // widget; if none is found, seen stays false and the test stops.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = true;
        shownIcon = box->icon();
        shownButtons = box->standardButtons();
        // Closing the box lets msgBox return to the checks below.
        box->done(0);
    });
    toolkit::msgBox(QStringLiteral("提示"), r.flags);
    ASSERT_TRUE(seen);
    EXPECT_EQ(shownIcon, r.icon);
    EXPECT_EQ(shownButtons, r.buttons);
}

// Names read like flags_33.
INSTANTIATE_TEST_SUITE_P(Flags, MessageBoxFlags, ::testing::ValuesIn(kFlags),
                         [](const ::testing::TestParamInfo<FlagRow>& info) {
                             return "flags_" + std::to_string(info.param.flags);
                         });

} // namespace
