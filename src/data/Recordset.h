#pragma once
#include "DataError.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>

namespace data {

class Database;

// Data action codes, as the validate event receives them.
namespace action {
constexpr int Cancel = 0;
constexpr int MoveFirst = 1;
constexpr int MovePrevious = 2;
constexpr int MoveNext = 3;
constexpr int MoveLast = 4;
constexpr int AddNew = 5;
constexpr int Update = 6;
constexpr int Delete = 7;
constexpr int Find = 8;
constexpr int Bookmark = 9;
constexpr int Close = 10;
constexpr int Unload = 11;
} // namespace action

// Names one row of a recordset for the recordset's life: its place in the keyset.
using RowBookmark = std::int64_t;

// A dynaset over a table or a statement: the keys of the selected rows in the
// engine's order, with values read from the engine when a row becomes current.
class Recordset {
public:
    // Told before and after every data action, so that a handler's call raises the
    // same events as the data control's own arrows.
    class Listener {
    public:
        virtual ~Listener() = default;
        // Before a move, an add, a bookmark jump or a delete: may write the changed row
        // (writeRow), or throw to stop the action.
        virtual void beforeAction(int action) = 0;
        // After the current row changed (or none is current any more).
        virtual void afterMove() = 0;
    };

    // Opens the record source (a table name or a SELECT statement) on the database,
    // its first row current. Fails with SourceNotFound when the engine does not know it.
    Recordset(std::shared_ptr<Database> db, const QString& recordSource, bool readOnly);
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    void setListener(Listener* listener);

    // Navigation and editing, named as the program's handlers know them.
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    void AddNew();
    void Delete();
    bool EOF_() const;
    bool BOF_() const;
    int AbsolutePosition() const;
    RowBookmark Bookmark() const;
    void setBookmark(RowBookmark bookmark);
    RowBookmark LastModified() const;

    bool isReadOnly() const;
    // A row is current: an existing row, or a new one begun by AddNew.
    bool hasCurrentRow() const;
    bool isNewRow() const;
    int recordCount() const; // reads the whole keyset
    // Whether the row is current that writeRow would write: an existing row or a new one.
    bool isWritable() const;

    // Columns of the record source: names as the windows bind them
    // (qualified where two tables share a name), matched without regard to case.
    int fieldCount() const;
    QString fieldName(int index) const;
    int fieldIndex(const QString& name) const; // -1 when there is no such column
    // The current row's value of a column as text (empty for NULL and for no current row);
    // fails with RowDeleted on a deleted row.
    QString text(int index) const;
    // The table a column comes from, and its name there.
    QString fieldTable(int index) const;

    // Converts the texts to their columns' types and writes them to the current row, each to
    // the table its column comes from, in one transaction: all or nothing. A new row is
    // inserted, joins the end of the keyset and stays current. Sets LastModified.
    void writeRow(const QMap<int, QString>& changedTexts);

    // Keyset rows read so far (the keyset fills as rows are reached), and bytes they hold.
    std::int64_t keysetRowsRead() const;
    std::size_t keysetBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace data
