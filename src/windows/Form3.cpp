/*
 * Builds the student query window: the same GradeView as Form2 but read-only. Its six buttons move
 * through rows, clear the boxes, go back to Form1, or end the program.
 */
#include "Form3.h"

#include "WindowPictures.h"

#include <data/DataControl.h>
#include <toolkit/Controls.h>
#include <toolkit/GraphicalButton.h>
#include <toolkit/Guard.h>
#include <toolkit/Windows.h>

namespace windows {

namespace {
// Same field order as Form2's layout but different places. The statement is kStatement with a
// leading line break, and readOnly is true.
GradeView::Layout queryLayout()
{
    return {
        QStringLiteral("学生Tavisk"),
        1200, 0,
        {{
            {360, 960, 840, 840},     // 学号
            {360, 1440, 840, 1320},   // 姓名
            {360, 1920, 840, 1800},   // 性别
            {360, 2400, 840, 2280},   // 年龄
            {2640, 960, 3240, 840},   // 课号
            {2640, 1440, 3240, 1320}, // 课程
            {2640, 2040, 3240, 1800}, // 成绩
            {2640, 2520, 3240, 2280}, // 学分
        }},
        960, 4080, 2460, 525,
        QStringLiteral("\r\n") + GradeView::kStatement,
        true,
    };
}
} // namespace

Form3::Form3(const QString& databasePath)
    : toolkit::Window(QStringLiteral("Form3"))
    , m_view(this, queryLayout(), databasePath)
{
    setWindowTitle(QStringLiteral("Form3"));
    setClientGeometryTwips(7815, 3390, 6630, 4845);

    auto* C5 = m_view.addButton("C5", "首条", 840, 3000);
    auto* C4 = m_view.addButton("C4", "下一条", 2520, 3000);
    auto* Command1 = m_view.addButton("Command1", "主菜单", 4320, 3000);
    auto* C6 = m_view.addButton("C6", "尾条", 840, 3480);
    auto* Command2 = m_view.addButton("Command2", "清除", 2520, 3480);
    auto* C8 = m_view.addButton("C8", "退出", 4320, 3480);

    toolkit::onClick(C5, [this] { m_view.moveFirst(); });
    toolkit::onClick(C6, [this] { m_view.moveLast(); });
    toolkit::onClick(C4, [this] { m_view.moveNext(); });
    toolkit::onClick(Command2, [this] { m_view.clearBoxes(); });
    // Hides this window rather than unloading it, so it stays loaded with its state. Hiding never
    // ends the program.
    toolkit::onClick(Command1, [] {
        toolkit::hide(QStringLiteral("Form3"));
        toolkit::show(QStringLiteral("Form1"));
    });
    toolkit::onClick(C8, [] { toolkit::endProgram(); });

    auto box = [this](const char* name) { return m_view.box(QString::fromUtf8(name)); };
    auto* T10 = box("T10");
    // The tab order runs from the last box back to the first and then through the buttons, and
    // focus starts on T10.
    toolkit::setFocusOrder({T10, box("T9"), box("T7"), box("T6"), box("T4"), box("T3"), box("T2"), box("T1"), C6, C5,
                            C4, C8, Command1, Command2});
    T10->setFocus();

    applyWindowPictures(this);
    m_view.open();
}

// The data control's unload result decides; false keeps the window loaded and shown.
bool Form3::queryUnload() { return m_view.data()->unload(); }

} // namespace windows
