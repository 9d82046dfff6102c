#pragma once
#include "Recordset.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVector>
#include <QWidget>
#include <functional>
#include <memory>

namespace data {

// The data control Data1: a strip with its caption between the arrows to the first,
// previous, next and last row, that owns a Recordset and binds text boxes by column.
class DataControl : public QWidget, private Recordset::Listener {
    Q_OBJECT
public:
    explicit DataControl(QWidget* parent, const QString& name = QStringLiteral("Data1"));
    ~DataControl() override;

    // Settings.
    void setDatabaseName(const QString& path) { m_databaseName = path; }
    const QString& DatabaseName() const { return m_databaseName; }
    void setRecordSource(const QString& source) { m_recordSource = source; }
    const QString& RecordSource() const { return m_recordSource; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool ReadOnly() const { return m_readOnly; }
    bool Exclusive() const { return false; }
    QString Connect() const { return QStringLiteral("Access"); }
    int RecordsetType() const { return 1; } // dynaset: keys of the rows, values read when current
    QString Caption() const;
    void setCaption(const QString& caption);

    // Binds a text box to a column of the record source (DataField).
    void bind(QLineEdit* box, const QString& dataField);
    // The column a box is bound to; empty when it is not bound to this control.
    QString DataField(const QLineEdit* box) const
    {
        for (const Binding& b : m_bindings)
            if (b.box == box)
                return b.field;
        return QString();
    }

    // Opens the record source, first row current; a failure goes to the error event
    // and leaves no current row. Called when the window loads.
    void open();
    // Validate (Unload), writes a changed row and closes the record source. A write that
    // fails raises the error event and returns false: the record source stays open; unless
    // the file was replaced (FileReplaced), when the record source closes all the same.
    bool unload();

    // Re-opens the record source; its first row becomes current.
    void Refresh();
    // Writes the bound boxes' values to the current row at once, raising no event.
    void UpdateRecord();
    // The open record source; fails with DataError ObjectClosed when none is open.
    data::Recordset& Recordset();
    bool isOpen() const { return m_recordset != nullptr; }

    // Events, raised synchronously inside the call that causes them. Save is 1 when a bound
    // box changed; left so, the changed columns are written. Action 0 cancels the action.
    // Response starts at 1: left so, the control shows the error's description itself.
    using ValidateHandler = std::function<void(int& Action, int& Save)>;
    using RepositionHandler = std::function<void()>;
    using ErrorHandler = std::function<void(int DataErr, int& Response)>;
    void onValidate(ValidateHandler h) { m_validate = std::move(h); }
    void onReposition(RepositionHandler h) { m_reposition = std::move(h); }
    void onError(ErrorHandler h) { m_error = std::move(h); }

    // True when a bound box's text differs from what the control last put there.
    bool isDirty() const;

    // The description of an error number; while the error event runs, that of the error it
    // reports, which names the field refused by the label of its box where the box has one
    // (QLabel::setBuddy).
    QString describe(int DataErr) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void beforeAction(int action) override;
    void afterMove() override;
    struct Binding;
    void openRecordset();
    void fillBox(Binding& b);
    void fillBoxes();
    void markClean();
    QMap<int, QString> changes() const;
    void writeChanges();
    DataError byLabel(const DataError& e) const;
    void raiseError(const DataError& e);
    void arrow(int action);
    void stepStoppingAtEnd(bool forward);

    struct Binding {
        QPointer<QLineEdit> box;
        QString field;
        int column = -1;
        QString shown; // what the control last put in the box
    };

    QString m_databaseName;
    QString m_recordSource;
    bool m_readOnly = false;
    std::unique_ptr<data::Recordset> m_recordset;
    QVector<Binding> m_bindings;
    ValidateHandler m_validate;
    RepositionHandler m_reposition;
    ErrorHandler m_error;
    const DataError* m_reporting = nullptr; // while the error event runs
    QLabel* m_caption = nullptr;
    QToolButton* m_first = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_last = nullptr;
    // While an arrow turns back at an end: its way back raises no validate, and the one
    // reposition waits for the move to end.
    bool m_quietValidate = false;
    bool m_holdReposition = false;
    bool m_heldMove = false;
};

} // namespace data
