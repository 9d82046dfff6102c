#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

namespace windows {

// What tells the three table editors apart; their code is one.
// Places and sizes are in twips.
struct EditorField {
    QString label;      // lblLabels(i)
    int labelLeft, labelTop;
    QString column;     // txtFields(i) is bound to it
    int boxLeft, boxTop;
    int maxLength = 0;  // characters; 0 for none
    bool opaqueLabel = false;
};

struct ButtonPlace {
    int left, top;
};

// The six buttons every editor has, in the order of EditorSpec::buttons.
struct EditorButton {
    const char* name;
    const char* caption;
};
inline constexpr std::array<EditorButton, 6> kEditorButtons{{
    {"cmdAdd", "添加(&A)"},
    {"cmdDelete", "删除(&D)"},
    {"cmdRefresh", "刷新(&R)"},
    {"cmdUpdate", "更新(&U)"},
    {"cmdClose", "关闭(&C)"},
    {"Command1", "清空(&B)"},
}};

struct EditorSpec {
    QString name;        // window name and caption
    int left, top;       // client area on the screen
    int width, height;   // client area
    QString table;       // record source of Data1
    QVector<EditorField> fields;
    std::array<ButtonPlace, 6> buttons;
    QStringList focusOrder;
};

inline constexpr int kBoxWidth = 1935;
inline constexpr int kBoxHeight = 285;
inline constexpr int kLabelWidth = 450;
inline constexpr int kLabelHeight = 180;
inline constexpr int kButtonWidth = 975;
inline constexpr int kButtonHeight = 300;
inline constexpr int kDataControlHeight = 345;

// The editor of that name ("Test1", "Test2", "Test3"), or nullptr.
const EditorSpec* editorSpec(const QString& name);

} // namespace windows
