#pragma once
#include <QVector>
#include <toolkit/Window.h>

namespace data {
class DataControl;
}
namespace toolkit {
class TextBox;
}

namespace windows {

struct EditorSpec;

// One of the three table editors, "Test1", "Test2" or "Test3": a window over one table
// with a bound text box for each column, the record commands and the data events.
class TableEditor : public toolkit::Window {
    Q_OBJECT
public:
    TableEditor(const QString& name, const QString& databasePath);

    bool queryUnload() override;

    // The handlers of Data1's events, public so that a test can watch them run.
    void Data1_Error(int DataErr, int& Response);
    void Data1_Reposition();
    void Data1_Validate(int& Action, int& Save);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void cmdAdd_Click();
    void cmdDelete_Click();
    void cmdRefresh_Click();
    void cmdUpdate_Click();
    void cmdClose_Click();
    void Command1_Click();
    void placeData1();

    data::DataControl* Data1 = nullptr;
    QVector<toolkit::TextBox*> txtFields;
};

} // namespace windows
