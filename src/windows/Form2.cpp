/*
 * Builds the teacher's grade console: an editable GradeView over the joined grade statement, plus
 * eight buttons. Three buttons show the Test1, Test2 and Test3 editors, four move through or clear
 * the view, and one ends the program. Unloading the window first asks the view's data control to
 * unload.
 */
#include "Form2.h"

#include "WindowPictures.h"

#include <data/DataControl.h>
#include <toolkit/Controls.h>
#include <toolkit/GraphicalButton.h>
#include <toolkit/Guard.h>
#include <toolkit/Windows.h>

namespace windows {

namespace {
// The title sits at 1080,120 twips. The eight label and box pairs are in two columns of four, in
// GradeView's field order. The data control sits at 240,5760 with a size of 2415 by 525. The
// layout uses the plain statement and is not read-only.
GradeView::Layout consoleLayout()
{
    return {
        QStringLiteral("学生Quenlo"),
        1080, 120,
        {{
            {0, 1080, 480, 960},     // 学号
            {0, 1560, 480, 1440},    // 姓名
            {0, 2040, 480, 1920},    // 性别
            {0, 2520, 480, 2400},    // 年龄
            {2280, 1080, 2880, 960}, // 课号
            {2280, 1560, 2880, 1440},// 课程
            {2280, 2160, 2880, 1920},// 成绩
            {2280, 2640, 2880, 2400},// 学分
        }},
        240, 5760, 2415, 525,
        GradeView::kStatement,
        false,
    };
}
} // namespace

Form2::Form2(const QString& databasePath)
    : toolkit::Window(QStringLiteral("Form2"))
    , m_view(this, consoleLayout(), databasePath)
{
    setWindowTitle(QStringLiteral("学生Quenlo"));
    setClientGeometryTwips(6945, 5685, 6465, 6990);

    auto* C1 = m_view.addButton("C1", "添加学号", 480, 3360);
    auto* C2 = m_view.addButton("C2", "修改分数", 480, 3840);
    auto* C3 = m_view.addButton("C3", "添加课程", 480, 4320);
    auto* C7 = m_view.addButton("C7", "清空所有", 480, 4800);
    auto* C5 = m_view.addButton("C5", "首条", 3000, 3360);
    auto* C6 = m_view.addButton("C6", "尾条", 3000, 3840);
    auto* C4 = m_view.addButton("C4", "下一条", 3000, 4320);
    auto* C8 = m_view.addButton("C8", "退出", 3000, 4800);

    toolkit::onClick(C1, [] { toolkit::show(QStringLiteral("Test1")); });
    toolkit::onClick(C2, [] { toolkit::show(QStringLiteral("Test2")); });
    toolkit::onClick(C3, [] { toolkit::show(QStringLiteral("Test3")); });
    toolkit::onClick(C5, [this] { m_view.moveFirst(); });
    toolkit::onClick(C6, [this] { m_view.moveLast(); });
    toolkit::onClick(C4, [this] { m_view.moveNext(); });
    toolkit::onClick(C7, [this] { m_view.clearBoxes(); });
    toolkit::onClick(C8, [] { toolkit::endProgram(); });

    auto box = [this](const char* name) { return m_view.box(QString::fromUtf8(name)); };
    // The tab order starts with the buttons and ends with the boxes, and focus starts on C8.
    toolkit::setFocusOrder({C8, C3, C4, C7, C2, C5, C6, C1, box("T1"), box("T2"), box("T3"), box("T4"), box("T6"),
                            box("T7"), box("T9"), box("T10")});
    C8->setFocus();

    applyWindowPictures(this);
    // Opens last, after the view's constructor has bound every box and the buttons are wired.
    m_view.open();
}

// The data control's unload result decides; false keeps the window loaded and shown.
bool Form2::queryUnload() { return m_view.data()->unload(); }

} // namespace windows
