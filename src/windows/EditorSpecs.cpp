/*
 * Holds the fixed layouts of the three table editors and looks one up by window name. Each spec
 * lists its labelled fields, the places of the six buttons in kEditorButtons order, and a focus
 * order built from its text boxes followed by button names.
 */
#include "EditorSpecs.h"

namespace windows {

namespace {

// Puts the boxes txtFields(0) to txtFields(boxes-1) first, then the buttons as given. For example,
// withBoxes(3, ...) yields three box names followed by six button names.
QStringList withBoxes(int boxes, const QStringList& buttons)
{
    QStringList order;
    for (int i = 0; i < boxes; ++i)
        order << QStringLiteral("txtFields(%1)").arg(i);
    return order + buttons;
}

const QVector<EditorSpec>& specs()
{
    // Built once on first use. editorSpec returns pointers into it, and those pointers stay valid
    // for the rest of the program. Fields that leave out maxLength and opaqueLabel get 0 (no
    // limit) and false.
    static const QVector<EditorSpec> all{
        {QStringLiteral("Test1"), 7995, 2655, 3405, 3615, QStringLiteral("Test1"),
         {
             {QStringLiteral("学号:"), 120, 60, QStringLiteral("SNo"), 840, 45},
             {QStringLiteral("名字:"), 120, 375, QStringLiteral("name"), 840, 360, 20},
             {QStringLiteral("性别:"), 120, 705, QStringLiteral("sex"), 840, 675, 10},
             {QStringLiteral("年龄:"), 120, 1020, QStringLiteral("age"), 840, 1005},
         },
         {{{840, 1800}, {840, 2160}, {1800, 1800}, {1800, 1440}, {1800, 2160}, {840, 1440}}},
         withBoxes(4, {"cmdAdd", "cmdDelete", "cmdRefresh", "cmdUpdate", "cmdClose", "Command1"})},
        {QStringLiteral("Test2"), 8550, 3030, 3210, 3180, QStringLiteral("Test2"),
         {
             {QStringLiteral("学号:"), 120, 60, QStringLiteral("SNo"), 720, 0},
             {QStringLiteral("课号:"), 120, 360, QStringLiteral("CNo"), 720, 240},
             {QStringLiteral("分数:"), 120, 600, QStringLiteral("mark"), 720, 480, 0, true},
         },
         {{{480, 1320}, {480, 1680}, {1560, 960}, {1560, 1680}, {1560, 1320}, {480, 960}}},
         withBoxes(3, {"cmdRefresh", "cmdDelete", "cmdAdd", "Command1", "cmdUpdate", "cmdClose"})},
        {QStringLiteral("Test3"), 10035, 3585, 3480, 2775, QStringLiteral("Test3"),
         {
             {QStringLiteral("课号:"), 120, 60, QStringLiteral("CNo"), 960, 0},
             {QStringLiteral("课程:"), 120, 375, QStringLiteral("class"), 960, 360, 50},
             {QStringLiteral("学分:"), 120, 705, QStringLiteral("xuefen"), 960, 680},
         },
         {{{960, 1080}, {960, 1440}, {1920, 1440}, {1920, 1080}, {1920, 1800}, {960, 1800}}},
         withBoxes(3, {"cmdAdd", "cmdDelete", "cmdRefresh", "cmdUpdate", "cmdClose", "Command1"})},
    };
    return all;
}

} // namespace

const EditorSpec* editorSpec(const QString& name)
{
    // Exact, case-sensitive match on the name; an unknown name gives nullptr.
    for (const EditorSpec& s : specs())
        if (s.name == name)
            return &s;
    return nullptr;
}

} // namespace windows
