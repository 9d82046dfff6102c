/*
 * Builds one table editor from the spec that its name selects: a labelled, length-limited text box
 * per column, the command buttons, a focus order, and a data control docked at the bottom and
 * bound box by box to the spec's columns. Each button reaches its handler through the kClick table
 * by index, and the handlers act on the control's recordset directly. Validate turns the pointer
 * to an hourglass; reposition and unload turn it back, and reposition also captions the control
 * with the current record number. The boxes, buttons and handlers all exist before the pictures
 * are applied and the record source is opened.
 */
#include "TableEditor.h"

#include "EditorSpecs.h"
#include "WindowPictures.h"

#include <data/DataControl.h>
#include <data/DataError.h>
#include <limits>
#include <toolkit/Controls.h>
#include <toolkit/GraphicalButton.h>
#include <toolkit/Guard.h>
#include <toolkit/MessageBox.h>
#include <toolkit/MousePointer.h>
#include <toolkit/Twips.h>
#include <toolkit/Windows.h>

namespace windows {

TableEditor::TableEditor(const QString& name, const QString& databasePath)
    : toolkit::Window(name)
{
    // The pointer from editorSpec is dereferenced as it comes, so the window's name must be one
    // that editorSpec knows.
    const EditorSpec& spec = *editorSpec(name);
    setWindowTitle(spec.name);
    setClientGeometryTwips(spec.left, spec.top, spec.width, spec.height);

    for (int i = 0; i < spec.fields.size(); ++i) {
        const EditorField& f = spec.fields[i];
        auto* label = new toolkit::Label(QStringLiteral("lblLabels(%1)").arg(i), f.label, this);
        label->move(toolkit::twipsRect(f.labelLeft, f.labelTop, kLabelWidth, kLabelHeight).topLeft());
        label->setOpaque(f.opaqueLabel);

        auto* box = new toolkit::TextBox(QStringLiteral("txtFields(%1)").arg(i), this);
        toolkit::placeTwips(box, f.boxLeft, f.boxTop, kBoxWidth, kBoxHeight);
        label->setBuddy(box); // a refused value is named by its label
        box->setCharacterLimit(f.maxLength);
        txtFields << box;
    }

    // In the order of kEditorButtons.
    static constexpr void (TableEditor::*kClick[])() = {
        &TableEditor::cmdAdd_Click,     &TableEditor::cmdDelete_Click, &TableEditor::cmdRefresh_Click,
        &TableEditor::cmdUpdate_Click,  &TableEditor::cmdClose_Click,  &TableEditor::Command1_Click,
    };
    // kClick is read at the same index as kEditorButtons, so both must list the buttons in one
    // order, and spec.buttons needs at least as many entries.
    for (size_t b = 0; b < kEditorButtons.size(); ++b) {
        auto* button = new toolkit::GraphicalButton(QString::fromUtf8(kEditorButtons[b].name),
                                                    QString::fromUtf8(kEditorButtons[b].caption), this);
        toolkit::placeTwips(button, spec.buttons[b].left, spec.buttons[b].top, kButtonWidth, kButtonHeight);
        // The member pointer is captured by value, so each button keeps its own handler.
        toolkit::onClick(button, [this, click = kClick[b]] { (this->*click)(); });
    }

    QList<QWidget*> focusOrder;
    // Widgets are found by the object names given above, such as "txtFields(0)", and only among
    // direct children.
    for (const QString& n : spec.focusOrder)
        focusOrder << findChild<QWidget*>(n, Qt::FindDirectChildrenOnly);
    toolkit::setFocusOrder(focusOrder);

    Data1 = new data::DataControl(this);
    Data1->setDatabaseName(databasePath);
    Data1->setRecordSource(spec.table);
    // Box i is bound to column i, since the boxes were made in the order of spec.fields.
    for (int i = 0; i < txtFields.size(); ++i)
        Data1->bind(txtFields[i], spec.fields[i].column);
    Data1->onError([this](int DataErr, int& Response) { Data1_Error(DataErr, Response); });
    Data1->onReposition([this] { Data1_Reposition(); });
    Data1->onValidate([this](int& Action, int& Save) { Data1_Validate(Action, Save); });
    placeData1();

    txtFields[0]->setFocus();
    applyWindowPictures(this);
    // Opened last, once the bindings and event handlers are in place.
    Data1->open();
}

void TableEditor::placeData1()
{
    // The height is fixed in twips and converted to pixels; the width always follows the window's,
    // which is why resizeEvent places the control again.
    const int h = toolkit::twipsToPixelsY(kDataControlHeight);
    Data1->setGeometry(0, height() - h, width(), h);
}

void TableEditor::resizeEvent(QResizeEvent* event)
{
    toolkit::Window::resizeEvent(event);
    placeData1();
}

bool TableEditor::queryUnload()
{
    const bool unloaded = Data1->unload();
    // An unload raises validate and no reposition follows; the hourglass must not outlive it.
    toolkit::setMousePointer(toolkit::Pointer::Default);
    return unloaded;
}

void TableEditor::Data1_Error(int DataErr, int& Response)
{
    toolkit::msgBox(QStringLiteral("数据错误事件命中错误：") + Data1->describe(DataErr), 0);
    Response = 0;
}

void TableEditor::Data1_Reposition()
{
    toolkit::setMousePointer(toolkit::Pointer::Default);
    try {
        // AbsolutePosition counts from zero, so position 0 is shown as "记录：1"; the sum is taken in
        // 64 bits so that a position at the int maximum cannot wrap.
        const qint64 shown = qint64(Data1->Recordset().AbsolutePosition()) + 1;
        if (shown > std::numeric_limits<qint32>::max())
            return; // an overflow, ignored like any other failure here
        Data1->setCaption(QStringLiteral("记录：") + QString::number(shown));
    } catch (...) {
    }
}

void TableEditor::Data1_Validate(int&, int&)
{
    toolkit::setMousePointer(toolkit::Pointer::Hourglass);
}

void TableEditor::cmdAdd_Click()
{
    Data1->Recordset().AddNew();
}

void TableEditor::cmdDelete_Click()
{
    // Moving on after the delete makes another row current; from the last row this leads to the
    // end of the recordset.
    Data1->Recordset().Delete();
    Data1->Recordset().MoveNext();
}

void TableEditor::cmdRefresh_Click()
{
    Data1->Refresh();
}

void TableEditor::cmdUpdate_Click()
{
    Data1->UpdateRecord();
    // Jumping to the last-modified bookmark makes the row just written, a new one included, the
    // current row.
    const data::RowBookmark b = Data1->Recordset().LastModified();
    Data1->Recordset().setBookmark(b);
}

void TableEditor::cmdClose_Click()
{
    toolkit::unload(objectName());
}

void TableEditor::Command1_Click()
{
    // Only the boxes change; nothing is written here.
    for (toolkit::TextBox* box : txtFields)
        box->setText(QString());
}

} // namespace windows
