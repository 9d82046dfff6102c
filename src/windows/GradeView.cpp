/*
 * Lays out the body shared by Form2 and Form3: a title label, a data control on the joined grade
 * statement, and eight label and text box pairs, each box bound to a column. The forms then add
 * buttons through addButton and call open. They route their buttons to the move and clear methods.
 * These methods act on the data control's recordset, or on boxes found by name among the window's
 * direct children.
 */
#include "GradeView.h"

#include <data/DataControl.h>
#include <toolkit/Controls.h>
#include <toolkit/GraphicalButton.h>
#include <toolkit/Twips.h>
#include <toolkit/Window.h>

namespace windows {

namespace {
// The names and bound column of one grade field. kFields[i] pairs with layout.fields[i]. Columns
// present in two tables are qualified, as Test1.SNo and Test2.CNo.
struct Field {
    const char* label;
    const char* caption;
    const char* box;
    const char* column;
};
// In the order of GradeView::FieldPlaces.
constexpr Field kFields[] = {
    {"Label1", "学号：", "T1", "Test1.SNo"},
    {"Label2", "姓名：", "T2", "name"},
    {"Label11", "性别：", "T3", "sex"},
    {"Label3", "年龄：", "T4", "age"},
    {"Label6", "课号：", "T6", "Test2.CNo"},
    {"Label9", "课程：", "T9", "class"},
    {"Label7", "成绩：", "T7", "mark"},
    {"Label10", "学分：", "T10", "xuefen"},
};
// The order in which "清空所有" and "清除" empty them.
constexpr const char* kClearOrder[] = {"T1", "T2", "T3", "T4", "T6", "T7", "T9", "T10"};

// Labels size themselves to their text from the place they are given.
toolkit::Label* placedLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top,
                            int width, int height, const QFont* font = nullptr)
{
    auto* label = new toolkit::Label(name, caption, parent);
    if (font)
        label->setFont(*font);
    toolkit::placeTwips(label, left, top, width, height);
    // Keeps the top-left corner from placeTwips but replaces the size with the text's own.
    label->adjustSize();
    return label;
}
} // namespace

const QString GradeView::kStatement = QStringLiteral(
    "select Test1.SNo,Test1.name,Test1.sex,Test1.age,Test2.SNo,Test2.CNo,Test2.mark,Test3.CNo,Test3.class,"
    "Test3.xuefen from Test1,Test2,Test3 where Test1.SNO=Test2.SNo and Test2.CNo=Test3.CNo ");

GradeView::GradeView(toolkit::Window* window, const Layout& layout, const QString& databasePath)
    : m_window(window)
{
    const QFont titleFont = toolkit::namedFont(QStringLiteral("宋体"), 18, true, true);
    placedLabel(window, QStringLiteral("Label4"), layout.title, layout.titleLeft, layout.titleTop, 3000, 360,
                &titleFont);

    // Parented to the window, so the window deletes it; GradeView only keeps the pointer.
    m_data = new data::DataControl(window, QStringLiteral("Data1"));
    m_data->setCaption(QStringLiteral("Data1"));
    m_data->setDatabaseName(databasePath);
    m_data->setRecordSource(layout.recordSource);
    m_data->setReadOnly(layout.readOnly);
    toolkit::placeTwips(m_data, layout.dataLeft, layout.dataTop, layout.dataWidth, layout.dataHeight);

    // The same index reads layout.fields and kFields, so both must list the fields in the same
    // order.
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        const Field& f = kFields[i];
        const FieldPlace& p = layout.fields[i];
        auto* label = placedLabel(window, QString::fromUtf8(f.label), QString::fromUtf8(f.caption), p.labelLeft,
                                  p.labelTop, 540, 180);
        auto* box = new toolkit::TextBox(QString::fromUtf8(f.box), window);
        toolkit::placeTwips(box, p.boxLeft, p.boxTop, 1695, 495);
        label->setBuddy(box); // a refused value is named by its label
        m_data->bind(box, QString::fromUtf8(f.column));
    }
}

toolkit::TextBox* GradeView::box(const QString& name) const
{
    // Searches only the window's direct children; a name that is not found gives nullptr.
    return m_window->findChild<toolkit::TextBox*>(name, Qt::FindDirectChildrenOnly);
}

toolkit::GraphicalButton* GradeView::addButton(const char* name, const char* caption, int left, int top)
{
    auto* b = new toolkit::GraphicalButton(QString::fromUtf8(name), QString::fromUtf8(caption), m_window);
    toolkit::placeTwips(b, left, top, 1455, 375);
    return b;
}

void GradeView::open() { m_data->open(); }

void GradeView::moveFirst() { m_data->Recordset().MoveFirst(); }

void GradeView::moveLast() { m_data->Recordset().MoveLast(); }

void GradeView::moveNext()
{
    data::Recordset& rs = m_data->Recordset();
    // Stepping past the last row sets EOF. Moving back to the last row keeps the view on a real
    // row, so repeated clicks stay there.
    rs.MoveNext();
    if (rs.EOF_())
        rs.MoveLast();
}

void GradeView::clearBoxes()
{
    // Only sets the texts to empty, in kClearOrder; the recordset is not moved.
    for (const char* name : kClearOrder)
        box(QString::fromUtf8(name))->setText(QString());
}

} // namespace windows
