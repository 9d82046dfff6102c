#pragma once
#include <QString>
#include <array>

namespace data {
class DataControl;
}
namespace toolkit {
class GraphicalButton;
class TextBox;
class Window;
} // namespace toolkit

namespace windows {

// What the grade console and the query window have in common: the title label, the eight
// field labels with their bound boxes, the data control over the joined grade view, the
// three navigation rules and the emptying of the boxes.
class GradeView {
public:
    // Where a window puts a field's label and its box, in twips.
    struct FieldPlace {
        int labelLeft, labelTop;
        int boxLeft, boxTop;
    };
    // In the order 学号, 姓名, 性别, 年龄, 课号, 课程, 成绩, 学分.
    using FieldPlaces = std::array<FieldPlace, 8>;

    struct Layout {
        QString title;
        int titleLeft, titleTop;
        FieldPlaces fields;
        int dataLeft, dataTop, dataWidth, dataHeight;
        QString recordSource;
        bool readOnly;
    };

    // The statement both windows open; the query window's copy starts with a line break.
    static const QString kStatement;

    GradeView(toolkit::Window* window, const Layout& layout, const QString& databasePath);

    data::DataControl* data() const { return m_data; }
    toolkit::TextBox* box(const QString& name) const;
    // A command button of the size both windows give their buttons.
    toolkit::GraphicalButton* addButton(const char* name, const char* caption, int left, int top);

    // Opens the record source; the window calls it once it is built.
    void open();

    // The navigation buttons' rules ("首条", "尾条", "下一条").
    void moveFirst();
    void moveLast();
    void moveNext();
    // Empties the eight boxes; the data control decides what becomes of it.
    void clearBoxes();

private:
    toolkit::Window* m_window;
    data::DataControl* m_data;
};

} // namespace windows
