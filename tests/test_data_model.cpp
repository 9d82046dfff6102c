// Random runs of data actions on Data1 over the student table, checked after every step
// against a small model of the dynaset: current row, position, boxes, and the stored rows.
#include <QLineEdit>
#include <data/DataControl.h>
#include <gtest/gtest.h>
#include <random>
#include <support/DataFixture.h>
#include <support/Harness.h>

using namespace data;
using namespace testing_support;

namespace {

// Positions the model can be in: before the first row, on a stored row, on a row it has just
// deleted, past the last row, or on an unsaved added row; position() and the EOF check at the end
// of each step are derived from it.
enum class St { Bof, Row, Deleted, Eof, New };
// Field 2 (age) is the only one write() passes through convertAge; fields 0 and 1 are stored as
// typed.
constexpr int kFields = 3; // SNo, name, age

// A deleted row is only marked dead rather than erased, so indices held in cur and lastMod stay
// valid until refresh() compacts the vector.
struct ModelRow {
    QString v[kFields];
    bool alive = true;
};

// What the data control and its recordset should do, written as plainly as possible.
struct Model {
    // Vector order is insertion order, which stored() turns into the same list the database gives
    // for ORDER BY rowid.
    std::vector<ModelRow> rows;
    // pst and pcur remember where addNew() began, so before() can return there when the new row is
    // left without being written.
    St st = St::Row, pst = St::Eof;
    int cur = 0, pcur = -1;
    // Index of the row last written, or -1 when there is none; refresh() resets it because
    // compaction shifts indices.
    int lastMod = -1;
    // box holds what the edit boxes show now and shown what was last loaded or saved; any
    // difference between the two makes the row dirty.
    QString box[kFields], shown[kFields];

    bool dirty() const
    {
        for (int f = 0; f < kFields; ++f)
            if (box[f] != shown[f])
                return true;
        return false;
    }
    bool empty() const
    {
        return std::none_of(rows.begin(), rows.end(), [](const ModelRow& r) { return r.alive; });
    }
    void fill()
    {
        // Every state except Row loads empty strings, so after end() or a failed landing all three
        // boxes read as blank.
        for (int f = 0; f < kFields; ++f)
            box[f] = shown[f] = st == St::Row ? rows[size_t(cur)].v[f] : QString();
    }
    int position() const
    {
        // Counts only live rows before cur; with rows [alive, dead, alive] and cur 2 the position
        // is 1, matching AbsolutePosition once a deleted row is skipped.
        if (st != St::Row)
            return -1;
        return int(std::count_if(rows.begin(), rows.begin() + cur, [](const ModelRow& r) { return r.alive; }));
    }
    static bool convertAge(const QString& t, QString& out)
    {
        // Blank or all-space text stores NULL (empty here); otherwise the trimmed text must parse
        // as an integer, so " 7 " gives "7" and "x" refuses the write.
        if (t.isEmpty() || t.trimmed().isEmpty()) {
            out.clear();
            return true;
        }
        bool ok = false;
        out = QString::number(t.trimmed().toLongLong(&ok));
        return ok;
    }
    // The write of the changed boxes; false when it is refused.
    bool write()
    {
        // An added row starts from all-empty values; an existing row starts from its stored
        // values, so fields whose boxes were not changed keep what is stored.
        ModelRow r = st == St::New ? ModelRow{} : rows[size_t(cur)];
        for (int f = 0; f < kFields; ++f) {
            if (box[f] == shown[f])
                continue;
            if (f == 2 && !convertAge(box[f], r.v[f]))
                return false;
            if (f != 2)
                r.v[f] = box[f];
        }
        // Refused when SNo is blank or the name exceeds 20 characters; the value table offers
        // names of exactly 20 and 21 characters to hit both sides of that limit.
        if (r.v[0].trimmed().isEmpty() || r.v[1].size() > 20)
            return false;
        // A key clash counts only live rows other than the one being written; for an added row the
        // compared index is -1, so every live row is checked.
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].alive && int(i) != (st == St::New ? -1 : cur) && rows[i].v[0] == r.v[0])
                return false;
        if (st == St::New) {
            rows.push_back(r);
            cur = int(rows.size()) - 1;
            st = St::Row;
        } else {
            rows[size_t(cur)] = r;
        }
        lastMod = cur;
        return true;
    }
    bool before()
    {
        // The implicit save before a move or add only runs on a stored or added row; edits typed
        // into a deleted row's boxes are ignored. A refused write leaves state untouched and fails
        // the whole action.
        if (dirty() && (st == St::Row || st == St::New)) {
            if (!write())
                return false;
            for (int f = 0; f < kFields; ++f)
                shown[f] = box[f];
        }
        // A written added row has already become Row inside write(), so this only fires for an
        // added row left unchanged, which is dropped and the saved place restored.
        if (st == St::New) {
            st = pst;
            cur = pcur;
        }
        return true;
    }
    void land(int i)
    {
        st = St::Row;
        cur = i;
        fill();
    }
    void end(St s)
    {
        st = s;
        cur = -1;
        fill();
    }
    int nextAlive(int from) const
    {
        for (int i = std::max(from, 0); i < int(rows.size()); ++i)
            if (rows[size_t(i)].alive)
                return i;
        return -1;
    }
    int prevAlive(int from) const
    {
        for (int i = std::min(from, int(rows.size()) - 1); i >= 0; --i)
            if (rows[size_t(i)].alive)
                return i;
        return -1;
    }

    bool moveFirstOrLast(bool last)
    {
        // An empty table fails at once, except on an added row, whose save may create the row to
        // land on; if that added row was not saved, the i < 0 check fails instead.
        if (st != St::New && empty())
            return false;
        if (!before())
            return false;
        const int i = last ? prevAlive(int(rows.size()) - 1) : nextAlive(0);
        if (i < 0)
            return false;
        land(i);
        return true;
    }
    bool moveNext()
    {
        // At EOF the move fails before any save runs. The second EOF check covers an unsaved added
        // row begun at EOF: before() returns there, and the move succeeds by staying.
        if (st == St::Eof || !before())
            return false;
        if (st == St::Eof)
            return end(St::Eof), true;
        // From a deleted row cur still names it, so the scan resumes just after it.
        const int i = nextAlive(st == St::Bof ? 0 : cur + 1);
        i < 0 ? end(St::Eof) : land(i);
        return true;
    }
    bool movePrevious()
    {
        if (st == St::Bof || !before())
            return false;
        if (st == St::Bof)
            return end(St::Bof), true;
        const int i = st == St::Eof ? prevAlive(int(rows.size()) - 1) : prevAlive(cur - 1);
        i < 0 ? end(St::Bof) : land(i);
        return true;
    }
    bool addNew()
    {
        if (!before())
            return false;
        // The place is saved after before() has run, so an add issued from another added row
        // remembers where that one began.
        pst = st;
        pcur = cur;
        st = St::New;
        for (int f = 0; f < kFields; ++f)
            box[f] = shown[f] = QString();
        return true;
    }
    bool remove()
    {
        // Only a stored row can be deleted. Copying box into shown discards typed edits, so the
        // deleted row is never dirty.
        if (st != St::Row)
            return false;
        for (int f = 0; f < kFields; ++f)
            shown[f] = box[f];
        rows[size_t(cur)].alive = false;
        st = St::Deleted;
        return true;
    }
    bool update()
    {
        // Called even with nothing changed, write() still applies the key and name checks, so
        // updating an untouched added row (empty SNo) fails. fill() then reloads the boxes from
        // stored values, turning a typed " 7 " into "7".
        if (st != St::Row && st != St::New)
            return false;
        if (!write())
            return false;
        fill();
        return true;
    }
    void refresh()
    {
        // Unlike moves, refresh runs no save: typed edits are discarded, deleted rows are dropped,
        // and the model lands on the first row or at EOF.
        std::vector<ModelRow> kept;
        for (const auto& r : rows)
            if (r.alive)
                kept.push_back(r);
        rows = kept;
        lastMod = -1;
        rows.empty() ? end(St::Eof) : land(0);
    }
    bool toLastModified()
    {
        // The bookmark is read before the save, just as rs.LastModified() is evaluated before
        // setBookmark runs, so a write done by that save does not become the target.
        const int bookmark = lastMod;
        if (bookmark < 0 || !before())
            return false;
        if (!rows[size_t(bookmark)].alive)
            return false;
        land(bookmark);
        return true;
    }
    QStringList stored() const
    {
        QStringList out;
        for (const auto& r : rows)
            if (r.alive)
                out << QStringLiteral("%1|%2|%3").arg(r.v[0], r.v[1].isEmpty() ? QStringLiteral("NULL") : r.v[1],
                                                        r.v[2].isEmpty() ? QStringLiteral("NULL") : r.v[2]);
        return out;
    }
};

} // namespace

TEST(DataModel, RandomRunsAgreeWithTheModel)
{
    // One character over the 20-character name limit.
    const QString longName(21, QChar(0x4E00));
    // Per-field candidates: the SNo list includes existing keys, new keys and an empty key; the
    // name list includes empty and limit-length names; the age list includes padded, empty and
    // non-numeric text.
    const QStringList values[kFields] = {
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("5"), QString()},
        {QStringLiteral("戊"), QString(), QString(20, QChar(0x4E01)), longName},
        {QStringLiteral("18"), QStringLiteral(" 7 "), QString(), QStringLiteral("x")},
    };
    // Each seed gets its own generator and a fresh database, so a failure is reproducible from the
    // seed in the trace.
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        DataFolder folder(QStringLiteral("INSERT INTO Test1 (SNo,name,age) VALUES ('1','甲',20),('2','乙',19),('3','丙',21);"));
        QWidget window;
        DataControl data1(&window);
        data1.setDatabaseName(folder.database());
        data1.setRecordSource(QStringLiteral("Test1"));
        QLineEdit* boxes[kFields];
        const char* fields[kFields] = {"SNo", "name", "age"};
        for (int f = 0; f < kFields; ++f)
            data1.bind(boxes[f] = new QLineEdit(&window), QLatin1String(fields[f]));
        data1.open();

        Model m;
        // Matches open(), which lands on the first of the three seeded rows.
        m.rows = {{{"1", "甲", "20"}}, {{"2", "乙", "19"}}, {{"3", "丙", "21"}}};
        m.fill();
        QStringList trail;
        for (int step = 0; step < 25; ++step) {
            // Values 0 to 8 pick an action; 9 and 10 both fall to typing, so typing is drawn twice
            // as often as any single action.
            const int op = pick(11);
            bool expected = true, actual = true;
            // Any DataError from the control counts as a failed action, compared with the model's
            // boolean.
            auto run = [&](const std::function<void()>& f) {
                try {
                    f();
                } catch (const DataError&) {
                    actual = false;
                }
            };
            Recordset& rs = data1.Recordset();
            switch (op) {
            case 0: expected = m.moveFirstOrLast(false), run([&] { rs.MoveFirst(); }); trail << "first"; break;
            case 1: expected = m.moveFirstOrLast(true), run([&] { rs.MoveLast(); }); trail << "last"; break;
            case 2: expected = m.moveNext(), run([&] { rs.MoveNext(); }); trail << "next"; break;
            case 3: expected = m.movePrevious(), run([&] { rs.MovePrevious(); }); trail << "previous"; break;
            case 4: expected = m.addNew(), run([&] { rs.AddNew(); }); trail << "add"; break;
            case 5: expected = m.remove(), run([&] { rs.Delete(); }); trail << "delete"; break;
            case 6: expected = m.update(), run([&] { data1.UpdateRecord(); }); trail << "update"; break;
            case 7: m.refresh(), run([&] { data1.Refresh(); }); trail << "refresh"; break;
            // If nothing has been written, LastModified() throws NoCurrentRecord, which matches
            // toLastModified() returning false when lastMod is -1.
            case 8: expected = m.toLastModified(), run([&] { rs.setBookmark(rs.LastModified()); }); trail << "lastmodified"; break;
            default: {
                const int f = pick(kFields);
                const QString v = values[f][pick(int(values[f].size()))];
                // Only box changes, so the model row becomes dirty exactly as the bound edit does.
                m.box[f] = v;
                boxes[f]->setText(v);
                trail << QStringLiteral("type %1=%2").arg(QLatin1String(fields[f]), v);
            }
            }
            // The trace carries the seed and every action so far, enough to replay a failing run.
            SCOPED_TRACE(QStringLiteral("seed %1: %2").arg(seed).arg(trail.join(QLatin1String(", "))).toStdString());
            ASSERT_EQ(actual, expected);
            ASSERT_EQ(data1.Recordset().AbsolutePosition(), m.position());
            // EOF is expected past the last row, and also before the first row when no live rows
            // remain.
            ASSERT_EQ(data1.Recordset().EOF_(), m.st == St::Eof || ((m.st == St::Bof) && m.empty()));
            for (int f = 0; f < kFields; ++f)
                ASSERT_EQ(boxes[f]->text(), m.box[f]) << fields[f];
            // Comparing stored rows after every step checks that each write lands at the step
            // where the model makes it.
            ASSERT_EQ(sql(folder.database(), QStringLiteral("SELECT SNo,name,age FROM Test1 ORDER BY rowid")), m.stored());
        }
    }
}
