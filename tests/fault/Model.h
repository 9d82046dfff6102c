#pragma once
// Random sequences of data actions on Data1, checked after every step against a plain model:
// the keyset, the current row, the boxes, and the rows stored. Data1 runs over the student
// table, with writes that another program makes to the same file, or over the joined grade
// view, with rows deleted and added through other record sources and by another process.
#include <QLineEdit>
#include <QProcess>
#include <QWidget>
#include <data/DataControl.h>
#include <data/Database.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sqlite3.h>
#include <support/DataFixture.h>

namespace fault {

// What Data1 should do with its keyset and current row, whatever its rows are. The keyset
// names the rows that the record source selected when it opened, with the ones it saw deleted
// marked; a row whose stored rows are gone, or were since replaced by others that took their
// rowids, stays deleted for it.
struct Cursor {
    enum class St { Bof, Row, Deleted, Eof, New };
    std::vector<bool> seenDeleted;
    St st = St::Eof, pst = St::Eof;
    int cur = -1, pcur = -1, lastMod = -1;
    bool readOnly = false;
    std::vector<QString> box, shown;

    explicit Cursor(int fields) : box(size_t(fields)), shown(size_t(fields)) {}
    virtual ~Cursor() = default;
    // Whether the stored rows that keyset row i names are still the ones it selected.
    virtual bool live(int i) = 0;
    // What the boxes show of keyset row i, a live one.
    virtual std::vector<QString> texts(int i) = 0;
    // The write of the changed boxes; false when it is refused or the row is gone.
    virtual bool write() = 0;

    // A keyset of that many rows, just opened.
    void opened(size_t rows)
    {
        seenDeleted.assign(rows, false);
        lastMod = -1;
        st = St::Eof;
        cur = -1;
        setBoxes(nullptr);
        const int first = nextLive(0);
        if (first >= 0)
            land(first);
    }
    int rows() const { return int(seenDeleted.size()); }
    void setBoxes(const std::vector<QString>* row)
    {
        for (size_t f = 0; f < box.size(); ++f)
            box[f] = shown[f] = row ? (*row)[f] : QString();
    }
    bool dirty() const { return box != shown; }
    bool changed(int f) const { return box[size_t(f)] != shown[size_t(f)]; }
    int nextLive(int from) const
    {
        for (int i = std::max(from, 0); i < rows(); ++i)
            if (!seenDeleted[size_t(i)])
                return i;
        return -1;
    }
    int prevLive(int from) const
    {
        for (int i = std::min(from, rows() - 1); i >= 0; --i)
            if (!seenDeleted[size_t(i)])
                return i;
        return -1;
    }
    bool empty() const { return nextLive(0) < 0; }
    int position() const
    {
        if (st != St::Row)
            return -1;
        return int(std::count(seenDeleted.begin(), seenDeleted.begin() + cur, false));
    }
    bool eof() const { return st == St::Eof || (st == St::Bof && empty()); }
    bool bof() const { return st == St::Bof || (st == St::Eof && empty()); }

    // Makes row i current; a row gone from the file fails the move, after the boxes emptied.
    bool land(int i)
    {
        cur = i;
        if (!live(i)) {
            seenDeleted[size_t(i)] = true;
            st = St::Deleted;
            setBoxes(nullptr);
            return false;
        }
        st = St::Row;
        const std::vector<QString> row = texts(i);
        setBoxes(&row);
        return true;
    }
    // A write found the current row gone: it is deleted from now on.
    bool gone()
    {
        seenDeleted[size_t(cur)] = true;
        st = St::Deleted;
        return false;
    }
    // Validate and the write it may make, before a move, an add or a bookmark jump; a
    // read-only source drops the changes.
    bool before()
    {
        if (dirty() && !readOnly && (st == St::Row || st == St::New)) {
            if (!write())
                return false;
            shown = box;
        }
        if (st == St::New) {
            st = pst;
            cur = pcur;
        }
        return true;
    }
    void toEnd(St end)
    {
        st = end;
        cur = -1;
        setBoxes(nullptr);
    }

    bool moveFirstOrLast(bool last)
    {
        if (st != St::New && empty())
            return false;
        if (!before())
            return false;
        const int i = last ? prevLive(rows() - 1) : nextLive(0);
        return i >= 0 && land(i);
    }
    bool moveNext()
    {
        if (st == St::Eof || !before())
            return false;
        if (st == St::Eof)
            return toEnd(St::Eof), true;
        const int i = nextLive(st == St::Bof ? 0 : cur + 1);
        return i < 0 ? (toEnd(St::Eof), true) : land(i);
    }
    bool movePrevious()
    {
        if (st == St::Bof || !before())
            return false;
        if (st == St::Bof)
            return toEnd(St::Bof), true;
        const int i = st == St::Eof ? prevLive(rows() - 1) : prevLive(cur - 1);
        return i < 0 ? (toEnd(St::Bof), true) : land(i);
    }
    bool update()
    {
        if (readOnly || (st != St::Row && st != St::New))
            return false;
        if (!write())
            return false;
        const std::vector<QString> row = texts(cur);
        setBoxes(&row);
        return true;
    }
    bool toLastModified()
    {
        const int bookmark = lastMod;
        if (bookmark < 0 || !before())
            return false;
        if (seenDeleted[size_t(bookmark)])
            return false;
        return land(bookmark);
    }
};

// A number typed into a box as the column takes it: empty for NULL, false when it is no number.
inline bool numberOf(const QString& t, QString& out, bool whole)
{
    if (t.trimmed().isEmpty()) {
        out.clear();
        return true;
    }
    bool ok = false;
    out = whole ? QString::number(t.trimmed().toLongLong(&ok)) : QString::number(t.trimmed().toDouble(&ok));
    return ok;
}
// A stored value as the checks compare it: NULL as "NULL".
inline QString orNull(const QString& t) { return t.isEmpty() ? QStringLiteral("NULL") : t; }

constexpr int kFields = 3; // SNo, name, age

struct StoredRow {
    QString v[kFields];
};

// Data1 over the student table. A row is known by its rowid and the student number it had when
// the record source met it or last wrote it: a new row with another student number later takes
// the rowid of a deleted one (the engine gives a rowid again once every higher one is gone).
struct Model : Cursor {
    std::map<qint64, StoredRow> db; // by rowid
    std::vector<qint64> keys;    // rowids
    std::vector<QString> keyOf; // student numbers

    Model() : Cursor(kFields) {}
    // Opens on the stored rows in the engine's order, given by their student numbers (no order is
    // asked for, so the engine's is taken as it comes).
    void open(const QStringList& order)
    {
        keys.clear();
        keyOf.clear();
        for (const QString& sno : order) {
            const auto it = std::find_if(db.begin(), db.end(), [&](const auto& r) { return r.second.v[0] == sno; });
            keys.push_back(it == db.end() ? -1 : it->first);
            keyOf.push_back(sno);
        }
        opened(keys.size());
    }
    // The stored row that keyset row i names, if it is still there.
    std::map<qint64, StoredRow>::iterator entry(int i)
    {
        const auto it = db.find(keys[size_t(i)]);
        return it != db.end() && it->second.v[0] == keyOf[size_t(i)] ? it : db.end();
    }
    bool live(int i) override { return entry(i) != db.end(); }
    std::vector<QString> texts(int i) override
    {
        const StoredRow& r = entry(i)->second;
        return std::vector<QString>(r.v, r.v + kFields);
    }
    qint64 nextRowid() const { return db.empty() ? 1 : db.rbegin()->first + 1; }
    bool keyTaken(const QString& sno, qint64 except) const
    {
        for (const auto& [rowid, row] : db)
            if (rowid != except && row.v[0] == sno)
                return true;
        return false;
    }
    bool write() override
    {
        const bool adding = st == St::New;
        const auto at = adding ? db.end() : entry(cur);
        const qint64 rowid = at == db.end() ? 0 : at->first;
        if (!adding && at == db.end()) {
            QString ignored;
            if (changed(2) && !numberOf(box[2], ignored, true))
                return false;
            return gone();
        }
        StoredRow r = adding ? StoredRow{} : db[rowid];
        for (int f = 0; f < kFields; ++f) {
            if (!changed(f))
                continue;
            if (f == 2) {
                if (!numberOf(box[size_t(f)], r.v[f], true))
                    return false;
            } else {
                r.v[f] = box[size_t(f)];
            }
        }
        if (r.v[0].trimmed().isEmpty() || r.v[1].size() > 20 || keyTaken(r.v[0], rowid))
            return false;
        if (adding) {
            keys.push_back(nextRowid());
            keyOf.push_back(r.v[0]);
            db[nextRowid()] = r;
            seenDeleted.push_back(false);
            cur = int(keys.size()) - 1;
            st = St::Row;
        } else {
            db[rowid] = r;
            keyOf[size_t(cur)] = r.v[0];
        }
        lastMod = cur;
        return true;
    }
    bool addNew()
    {
        if (!before())
            return false;
        pst = st;
        pcur = cur;
        st = St::New;
        setBoxes(nullptr);
        return true;
    }
    bool remove()
    {
        if (st != St::Row)
            return false;
        shown = box;
        const auto at = entry(cur);
        const bool there = at != db.end();
        if (there)
            db.erase(at);
        seenDeleted[size_t(cur)] = true;
        st = St::Deleted;
        return there;
    }
    QStringList stored() const
    {
        QStringList out;
        for (const auto& [rowid, r] : db)
            out << QStringLiteral("%1|%2|%3|%4").arg(rowid).arg(r.v[0], orNull(r.v[1]), orNull(r.v[2]));
        return out;
    }
};

// Another program's connection to the file.
class OtherProgram {
public:
    explicit OtherProgram(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~OtherProgram() { sqlite3_close(m_db); }
    // Runs one statement with text parameters; false when the engine refuses it.
    bool run(const char* statement, const QStringList& params = {})
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(m_db, statement, -1, &s, nullptr);
        for (int i = 0; i < params.size(); ++i) {
            const QByteArray v = params[i].toUtf8();
            sqlite3_bind_text(s, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
        const int rc = sqlite3_step(s);
        sqlite3_finalize(s);
        return rc == SQLITE_DONE;
    }
    // A query's rows, columns joined with '|'.
    QStringList rows(const char* query = "SELECT rowid, SNo, coalesce(name,'NULL'), coalesce(age,'NULL') FROM Test1 ORDER BY rowid")
    {
        QStringList out;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(m_db, query, -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList cols;
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                cols << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
            out << cols.join(QLatin1Char('|'));
        }
        sqlite3_finalize(s);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

// The student numbers of Test1 in the order in which a record source over it meets them now.
inline QStringList engineOrder(const QString& path)
{
    data::Recordset probe(data::Database::open(path), QStringLiteral("Test1"), true);
    const int sno = probe.fieldIndex(QStringLiteral("SNo"));
    QStringList order;
    for (; !probe.EOF_(); probe.MoveNext())
        order << probe.text(sno);
    return order;
}

// One sequence's Data1, its boxes and the model, with the steps that every record source takes
// and the checks after each step.
struct Sequence {
    data::DataControl& data1;
    std::vector<QLineEdit*> boxes;
    std::vector<const char*> fields;
    Cursor& m;
    std::mt19937 rng;
    QStringList trail;
    bool expected = true, actual = true;

    int pick(int n) { return int(rng() % unsigned(n)); }
    void run(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const data::DataError&) {
            actual = false;
        }
    }
    // Steps 0 to 5: the moves, 更新 and a jump to the row last written.
    void dataAction(int which)
    {
        data::Recordset& rs = data1.Recordset();
        switch (which) {
        case 0: expected = m.moveFirstOrLast(false), run([&] { rs.MoveFirst(); }), trail << "first"; break;
        case 1: expected = m.moveFirstOrLast(true), run([&] { rs.MoveLast(); }), trail << "last"; break;
        case 2: expected = m.moveNext(), run([&] { rs.MoveNext(); }), trail << "next"; break;
        case 3: expected = m.movePrevious(), run([&] { rs.MovePrevious(); }), trail << "previous"; break;
        case 4: expected = m.update(), run([&] { data1.UpdateRecord(); }), trail << "update"; break;
        default: expected = m.toLastModified(), run([&] { rs.setBookmark(rs.LastModified()); }), trail << "lastmodified"; break;
        }
    }
    void type(const std::vector<QStringList>& values)
    {
        const int f = pick(int(boxes.size()));
        const QString v = values[size_t(f)][pick(int(values[size_t(f)].size()))];
        m.box[size_t(f)] = v;
        boxes[size_t(f)]->setText(v);
        trail << QStringLiteral("type %1=%2").arg(QLatin1String(fields[size_t(f)]), v);
    }
    // Whether Data1 agrees with the model, the rows stored included.
    bool agrees(unsigned seed, const QStringList& stored, const QStringList& modelStored)
    {
        if (qEnvironmentVariableIsSet("QUENLO_FAULT_TRACE")) {
            QStringList real, model;
            for (size_t f = 0; f < boxes.size(); ++f)
                real << boxes[f]->text().left(3), model << m.box[f].left(3);
            std::printf("%-28s real %d pos %d [%s]  model %d pos %d st %d [%s] lastMod %d db %s\n", qPrintable(trail.last()), actual,
                        data1.Recordset().AbsolutePosition(), qPrintable(real.join(QLatin1Char('|'))), expected, m.position(), int(m.st),
                        qPrintable(model.join(QLatin1Char('|'))), m.lastMod, qPrintable(stored.join(QLatin1Char(' '))));
        }
        SCOPED_TRACE(QStringLiteral("seed %1: %2").arg(seed).arg(trail.join(QLatin1String(", "))).toStdString());
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(data1.Recordset().AbsolutePosition(), m.position());
        EXPECT_EQ(data1.Recordset().EOF_(), m.eof());
        EXPECT_EQ(data1.Recordset().BOF_(), m.bof());
        for (size_t f = 0; f < boxes.size(); ++f)
            EXPECT_EQ(boxes[f]->text(), m.box[f]) << fields[f];
        EXPECT_EQ(stored.join(QLatin1Char(' ')).toStdString(), modelStored.join(QLatin1Char(' ')).toStdString());
        expected = actual = true;
        return !::testing::Test::HasFailure();
    }
};

// Data1 bound to boxes for the fields, opened on the record source.
inline std::vector<QLineEdit*> bindBoxes(data::DataControl& data1, QWidget& window, const std::vector<const char*>& fields)
{
    std::vector<QLineEdit*> boxes;
    for (const char* f : fields) {
        boxes.push_back(new QLineEdit(&window));
        data1.bind(boxes.back(), QLatin1String(f));
    }
    data1.open();
    return boxes;
}

// Runs `sequences` random sequences of `steps` steps each; stops at the first divergence and
// reports the seed and the steps that led to it. Returns how many sequences ran.
inline int runModel(int sequences, int steps, unsigned firstSeed = 1)
{
    if (qEnvironmentVariableIsSet("QUENLO_FAULT_SEED"))
        firstSeed = unsigned(qEnvironmentVariableIntValue("QUENLO_FAULT_SEED")), sequences = 1;
    const std::vector<QStringList> values = {
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("5"), QString()},
        {QStringLiteral("戊"), QString(), QString(20, QChar(0x4E01)), QString(21, QChar(0x4E00))},
        {QStringLiteral("18"), QStringLiteral(" 7 "), QString(), QStringLiteral("x")},
    };
    testing_support::DataFolder folder;
    OtherProgram other(folder.database());
    for (unsigned seed = firstSeed; seed < firstSeed + unsigned(sequences); ++seed) {
        Model m;
        other.run("DELETE FROM Test1");
        // Rowids start again from 1 in every sequence.
        other.run("INSERT INTO Test1 (rowid, SNo, name, age) VALUES (1,'1','甲',20),(2,'2','乙',19),(3,'3','丙',21)");
        m.db = {{1, {{"1", "甲", "20"}}}, {2, {{"2", "乙", "19"}}}, {3, {{"3", "丙", "21"}}}};

        QWidget window;
        data::DataControl data1(&window);
        data1.setDatabaseName(folder.database());
        data1.setRecordSource(QStringLiteral("Test1"));
        const std::vector<const char*> fields = {"SNo", "name", "age"};
        Sequence s{data1, bindBoxes(data1, window, fields), fields, m, std::mt19937(seed), {}};
        m.open(engineOrder(folder.database()));

        for (int step = 0; step < steps; ++step) {
            data::Recordset& rs = data1.Recordset();
            const int which = s.pick(14);
            switch (which) {
            case 4: s.expected = m.addNew(), s.run([&] { rs.AddNew(); }), s.trail << "add"; break;
            case 5: s.expected = m.remove(), s.run([&] { rs.Delete(); }), s.trail << "delete"; break;
            case 7: s.run([&] { data1.Refresh(); }), m.open(engineOrder(folder.database())), s.trail << "refresh"; break;
            case 9: { // another program renames a student
                if (m.db.empty())
                    break;
                auto it = std::next(m.db.begin(), s.pick(int(m.db.size())));
                const QString name = QStringLiteral("外%1").arg(s.pick(10));
                other.run("UPDATE Test1 SET name=? WHERE rowid=?", {name, QString::number(it->first)});
                it->second.v[1] = name;
                s.trail << QStringLiteral("other renames %1").arg(it->first);
                break;
            }
            case 10: { // another program deletes a student
                if (m.db.empty())
                    break;
                auto it = std::next(m.db.begin(), s.pick(int(m.db.size())));
                other.run("DELETE FROM Test1 WHERE rowid=?", {QString::number(it->first)});
                s.trail << QStringLiteral("other deletes %1").arg(it->first);
                m.db.erase(it);
                break;
            }
            case 11: { // another program adds a student
                const QString sno = QString::number(6 + s.pick(3));
                const bool taken = m.keyTaken(sno, 0);
                const qint64 rowid = m.nextRowid();
                EXPECT_EQ(other.run("INSERT INTO Test1 (SNo, name) VALUES (?, '外')", {sno}), !taken);
                if (!taken)
                    m.db[rowid] = {{sno, QStringLiteral("外"), QString()}};
                s.trail << QStringLiteral("other adds %1").arg(sno);
                break;
            }
            case 0: case 1: case 2: case 3: s.dataAction(which); break;
            case 6: s.dataAction(4); break;
            case 8: s.dataAction(5); break;
            default: s.type(values);
            }
            if (!s.agrees(seed, other.rows(), m.stored()))
                return int(seed - firstSeed) + 1;
        }
    }
    return sequences;
}

// Data1 over the joined grade view, with the boxes Test1.SNo, name, Test2.CNo, mark and class. A
// view row is known by the rowids of its student, mark and course and by their key values (the
// student's number, the mark's student and course, the course's number) when the record source
// met it or last wrote it: rows deleted elsewhere give their rowids to rows added later, and a
// view row whose rowids now name other rows is deleted for it, never a row put together from
// others. A write goes to the rows the view row selected, table by table, and is refused as a
// whole when one of them is gone.
struct ViewModel : Cursor {
    enum Field { StudentNo, Name, CourseNo, Mark, Class, kViewFields };
    struct Student {
        QString sno, name;
    };
    struct MarkRow {
        QString sno, cno, mark;
    };
    struct Course {
        QString cno, name;
    };
    std::map<qint64, Student> students; // each by rowid
    std::map<qint64, MarkRow> marks;
    std::map<qint64, Course> courses;
    struct Row {
        qint64 student, mark, course;
        QString key[4]; // Test1.SNo, Test2.SNo, Test2.CNo, Test3.CNo
    };
    std::vector<Row> keys;

    explicit ViewModel(bool readOnlySource) : Cursor(kViewFields) { readOnly = readOnlySource; }

    template <class T>
    static qint64 nextRowid(const std::map<qint64, T>& table) { return table.empty() ? 1 : table.rbegin()->first + 1; }
    // Whether a row other than the one of that rowid has the key that `same` looks for.
    template <class T, class Same>
    static bool taken(const std::map<qint64, T>& table, qint64 except, Same same)
    {
        return std::any_of(table.begin(), table.end(), [&](const auto& o) { return o.first != except && same(o.second); });
    }
    // Opens on the view's rows in the engine's order, each given by its key values.
    void open(const QStringList& order)
    {
        keys.clear();
        for (const QString& line : order) {
            const QStringList k = line.split(QLatin1Char('|'));
            Row r{-1, -1, -1, {k[0], k[1], k[2], k[3]}};
            for (const auto& [rowid, s] : students)
                if (s.sno == k[0])
                    r.student = rowid;
            for (const auto& [rowid, m] : marks)
                if (m.sno == k[1] && m.cno == k[2])
                    r.mark = rowid;
            for (const auto& [rowid, c] : courses)
                if (c.cno == k[3])
                    r.course = rowid;
            keys.push_back(r);
        }
        opened(keys.size());
    }
    // Whether each table's row of a view row is still the one it selected.
    bool studentThere(const Row& r) const
    {
        const auto s = students.find(r.student);
        return s != students.end() && s->second.sno == r.key[0];
    }
    bool markThere(const Row& r) const
    {
        const auto m = marks.find(r.mark);
        return m != marks.end() && m->second.sno == r.key[1] && m->second.cno == r.key[2];
    }
    bool courseThere(const Row& r) const
    {
        const auto c = courses.find(r.course);
        return c != courses.end() && c->second.cno == r.key[3];
    }
    bool live(int i) override
    {
        const Row& r = keys[size_t(i)];
        return studentThere(r) && markThere(r) && courseThere(r);
    }
    std::vector<QString> texts(int i) override
    {
        const Row& r = keys[size_t(i)];
        const MarkRow& m = marks.at(r.mark);
        return {students.at(r.student).sno, students.at(r.student).name, m.cno, m.mark, courses.at(r.course).name};
    }
    bool write() override
    {
        QString mark;
        if (changed(Mark) && !numberOf(box[Mark], mark, false))
            return false;
        Row& r = keys[size_t(cur)];
        if (!studentThere(r))
            return gone();
        Student s = students.at(r.student);
        if (changed(StudentNo))
            s.sno = box[StudentNo];
        if (changed(Name))
            s.name = box[Name];
        const bool studentTaken = taken(students, r.student, [&](const Student& o) { return o.sno == s.sno; });
        if ((changed(StudentNo) || changed(Name)) && (s.sno.isEmpty() || s.name.size() > 20 || studentTaken))
            return false;
        if (!markThere(r))
            return gone();
        MarkRow m = marks.at(r.mark);
        if (changed(CourseNo))
            m.cno = box[CourseNo];
        if (changed(Mark))
            m.mark = mark;
        const bool markTaken = taken(marks, r.mark, [&](const MarkRow& o) { return o.sno == m.sno && o.cno == m.cno; });
        if ((changed(CourseNo) || changed(Mark)) && (m.cno.isEmpty() || markTaken))
            return false;
        if (!courseThere(r))
            return gone();
        Course c = courses.at(r.course);
        if (changed(Class))
            c.name = box[Class];
        if (c.name.size() > 50)
            return false;
        students[r.student] = s;
        marks[r.mark] = m;
        courses[r.course] = c;
        r = Row{r.student, r.mark, r.course, {s.sno, m.sno, m.cno, c.cno}};
        lastMod = cur;
        return true;
    }
    QStringList stored() const
    {
        QStringList out;
        for (const auto& [rowid, s] : students)
            out << QStringLiteral("S|%1|%2|%3").arg(rowid).arg(s.sno, orNull(s.name));
        for (const auto& [rowid, m] : marks)
            out << QStringLiteral("M|%1|%2|%3|%4").arg(rowid).arg(m.sno, m.cno, orNull(m.mark));
        for (const auto& [rowid, c] : courses)
            out << QStringLiteral("C|%1|%2|%3").arg(rowid).arg(c.cno, orNull(c.name));
        return out;
    }
};

// The view's tables as ViewModel::stored lists them.
constexpr const char* kViewTables =
    "SELECT 'S|' || rowid || '|' || SNo || '|' || coalesce(name,'NULL') FROM Test1 UNION ALL "
    "SELECT 'M|' || rowid || '|' || SNo || '|' || CNo || '|' || CASE WHEN mark IS NULL THEN 'NULL' ELSE printf('%g', mark) END FROM Test2 UNION ALL "
    "SELECT 'C|' || rowid || '|' || CNo || '|' || coalesce(class,'NULL') FROM Test3";

// Another process on the file: the sqlite3 shell, fed one statement at a time.
class AnotherProcess {
public:
    explicit AnotherProcess(const QString& path)
    {
        m_shell.setStandardErrorFile(QProcess::nullDevice());
        m_shell.start(QStringLiteral("sqlite3"), {path});
        EXPECT_TRUE(m_shell.waitForStarted(10000));
        run(".timeout 5000");
    }
    ~AnotherProcess()
    {
        m_shell.closeWriteChannel();
        m_shell.waitForFinished(10000);
    }
    // Runs the statement and waits until the shell is done with it; a refused one changes nothing.
    void run(const QString& statement)
    {
        m_shell.write((statement + QStringLiteral("\nSELECT 'done';\n")).toUtf8());
        QByteArray out;
        while (!out.endsWith("done\n") && m_shell.waitForReadyRead(10000))
            out += m_shell.readAll();
        EXPECT_TRUE(out.endsWith("done\n")) << statement.toStdString();
    }

private:
    QProcess m_shell;
};

// An editor in this process: Data1 over one table with a box per column, opened afresh.
struct Editor {
    QWidget window;
    data::DataControl data1{&window};
    std::vector<QLineEdit*> boxes;
    Editor(const QString& path, const QString& table, const std::vector<const char*>& fields)
    {
        data1.setDatabaseName(path);
        data1.setRecordSource(table);
        boxes = bindBoxes(data1, window, fields);
    }
};

// As runModel, over the joined grade view (read-only in every third sequence, as the query window
// opens it), mixed with rows deleted and added through editors and by another process.
inline int runViewModel(int sequences, int steps, unsigned firstSeed = 1)
{
    if (qEnvironmentVariableIsSet("QUENLO_FAULT_SEED"))
        firstSeed = unsigned(qEnvironmentVariableIntValue("QUENLO_FAULT_SEED")), sequences = 1;
    const std::vector<QStringList> values = {
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("9"), QString()},
        {QStringLiteral("戊"), QString(), QString(20, QChar(0x4E01)), QString(21, QChar(0x4E00))},
        {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QString()},
        {QStringLiteral("60"), QStringLiteral(" 7 "), QString(), QStringLiteral("x")},
        {QStringLiteral("物理"), QString(), QString(50, QChar(0x8BFE)), QString(51, QChar(0x8BFE))},
    };
    const QStringList studentNos = {"1", "2", "3", "9"}, courseNos = {"A", "B", "C"};
    testing_support::DataFolder folder;
    OtherProgram plain(folder.database());
    AnotherProcess other(folder.database());
    QStringList viewKeys;
    auto engineOrder = [&] {
        QStringList order;
        for (const QString& row : plain.rows(testing_support::gradeViewSql().toUtf8().constData())) {
            const QStringList c = row.split(QLatin1Char('|'));
            order << QStringList{c[0], c[4], c[5], c[7]}.join(QLatin1Char('|'));
        }
        return order;
    };
    for (unsigned seed = firstSeed; seed < firstSeed + unsigned(sequences); ++seed) {
        ViewModel m(seed % 3 == 0);
        // Rowids start again from 1 in every sequence. One mark names no student, one no course.
        for (const char* reset : {"DELETE FROM Test1", "DELETE FROM Test2", "DELETE FROM Test3",
                                  "INSERT INTO Test1 (rowid, SNo, name) VALUES (1,'1','甲'),(2,'2','乙'),(3,'3','丙')",
                                  "INSERT INTO Test3 (rowid, CNo, class) VALUES (1,'A','数学'),(2,'B','英语')",
                                  "INSERT INTO Test2 (rowid, SNo, CNo, mark) VALUES (1,'1','A',90),(2,'2','A',80),(3,'2','B',70),"
                                  "(4,'3','B',60),(5,'9','A',50),(6,'1','C',40)"})
            plain.run(reset);
        m.students = {{1, {"1", "甲"}}, {2, {"2", "乙"}}, {3, {"3", "丙"}}};
        m.courses = {{1, {"A", "数学"}}, {2, {"B", "英语"}}};
        m.marks = {{1, {"1", "A", "90"}}, {2, {"2", "A", "80"}}, {3, {"2", "B", "70"}},
                   {4, {"3", "B", "60"}}, {5, {"9", "A", "50"}}, {6, {"1", "C", "40"}}};

        QWidget window;
        data::DataControl data1(&window);
        data1.setDatabaseName(folder.database());
        data1.setRecordSource(testing_support::gradeViewSql());
        data1.setReadOnly(m.readOnly);
        const std::vector<const char*> fields = {"Test1.SNo", "name", "Test2.CNo", "mark", "class"};
        Sequence s{data1, bindBoxes(data1, window, fields), fields, m, std::mt19937(seed), {}};
        m.open(engineOrder());
        if (m.readOnly)
            s.trail << "read-only";

        for (int step = 0; step < steps; ++step) {
            data::Recordset& rs = data1.Recordset();
            const int which = s.pick(17);
            const int table = s.pick(3); // students, marks, courses
            const char* const tableName[] = {"Test1", "Test2", "Test3"};
            const std::size_t tableRows[] = {m.students.size(), m.marks.size(), m.courses.size()};
            // A row to delete: the last one half the time, so that its rowid is given again.
            auto victim = [&](auto& rows) {
                return s.pick(2) ? std::prev(rows.end()) : std::next(rows.begin(), s.pick(int(rows.size())));
            };
            // A row to add, from small sets of keys so that some are taken; false when the key is.
            const QString sno = studentNos[s.pick(int(studentNos.size()))], cno = courseNos[s.pick(int(courseNos.size()))];
            const QString mark = QString::number(s.pick(101));
            auto add = [&] {
                if (table == 0 && !ViewModel::taken(m.students, 0, [&](const ViewModel::Student& o) { return o.sno == sno; }))
                    return m.students[ViewModel::nextRowid(m.students)] = {sno, QStringLiteral("外")}, true;
                if (table == 1 && !ViewModel::taken(m.marks, 0, [&](const ViewModel::MarkRow& o) { return o.sno == sno && o.cno == cno; }))
                    return m.marks[ViewModel::nextRowid(m.marks)] = {sno, cno, mark}, true;
                if (table == 2 && !ViewModel::taken(m.courses, 0, [&](const ViewModel::Course& o) { return o.cno == cno; }))
                    return m.courses[ViewModel::nextRowid(m.courses)] = {cno, QStringLiteral("外课")}, true;
                return false;
            };
            const QString added = table == 0 ? sno : table == 1 ? sno + QLatin1Char('/') + cno : cno;
            switch (which) {
            case 0: case 1: case 2: case 3: case 4: case 5: s.dataAction(which); break;
            case 6: s.run([&] { data1.Refresh(); }), m.open(engineOrder()), s.trail << "refresh"; break;
            case 7: s.expected = false, s.run([&] { rs.AddNew(); }), s.trail << "add"; break;
            case 8: s.expected = false, s.run([&] { rs.Delete(); }), s.trail << "delete"; break;
            case 9: { // an editor deletes its last row
                if (tableRows[table] == 0)
                    break;
                const std::vector<const char*> key = {table == 2 ? "CNo" : "SNo"};
                Editor editor(folder.database(), QLatin1String(tableName[table]), key);
                editor.data1.Recordset().MoveLast();
                editor.data1.Recordset().Delete();
                if (table == 0)
                    m.students.erase(std::prev(m.students.end()));
                else if (table == 1)
                    m.marks.erase(std::prev(m.marks.end()));
                else
                    m.courses.erase(std::prev(m.courses.end()));
                s.trail << QStringLiteral("editor deletes the last of %1").arg(QLatin1String(tableName[table]));
                break;
            }
            case 10: { // an editor adds a row
                const std::vector<std::vector<const char*>> columns = {{"SNo", "name"}, {"SNo", "CNo", "mark"}, {"CNo", "class"}};
                const std::vector<QStringList> texts = {{sno, QStringLiteral("外")}, {sno, cno, mark}, {cno, QStringLiteral("外课")}};
                Editor editor(folder.database(), QLatin1String(tableName[table]), columns[size_t(table)]);
                editor.data1.Recordset().AddNew();
                for (size_t c = 0; c < editor.boxes.size(); ++c)
                    editor.boxes[c]->setText(texts[size_t(table)][int(c)]);
                bool written = true;
                try {
                    editor.data1.UpdateRecord();
                } catch (const data::DataError&) {
                    written = false;
                }
                EXPECT_EQ(written, add());
                s.trail << QStringLiteral("editor adds %1 to %2").arg(added, QLatin1String(tableName[table]));
                break;
            }
            case 11: { // another process deletes a row
                if (tableRows[table] == 0)
                    break;
                qint64 rowid = 0;
                if (table == 0)
                    rowid = victim(m.students)->first, m.students.erase(rowid);
                else if (table == 1)
                    rowid = victim(m.marks)->first, m.marks.erase(rowid);
                else
                    rowid = victim(m.courses)->first, m.courses.erase(rowid);
                other.run(QStringLiteral("DELETE FROM %1 WHERE rowid=%2;").arg(QLatin1String(tableName[table])).arg(rowid));
                s.trail << QStringLiteral("process deletes %1 of %2").arg(rowid).arg(QLatin1String(tableName[table]));
                break;
            }
            case 12: // another process adds a row
                other.run(table == 0 ? QStringLiteral("INSERT INTO Test1 (SNo, name) VALUES ('%1', '外');").arg(sno)
                          : table == 1 ? QStringLiteral("INSERT INTO Test2 (SNo, CNo, mark) VALUES ('%1', '%2', %3);").arg(sno, cno, mark)
                                       : QStringLiteral("INSERT INTO Test3 (CNo, class) VALUES ('%1', '外课');").arg(cno));
                add();
                s.trail << QStringLiteral("process adds %1 to %2").arg(added, QLatin1String(tableName[table]));
                break;
            case 13: { // another process moves a mark to another course
                if (m.marks.empty())
                    break;
                const auto it = victim(m.marks);
                other.run(QStringLiteral("UPDATE Test2 SET CNo='%1' WHERE rowid=%2;").arg(cno).arg(it->first));
                if (!ViewModel::taken(m.marks, it->first, [&](const ViewModel::MarkRow& o) { return o.sno == it->second.sno && o.cno == cno; }))
                    it->second.cno = cno;
                s.trail << QStringLiteral("process moves mark %1 to %2").arg(it->first).arg(cno);
                break;
            }
            default: s.type(values);
            }
            if (!s.agrees(seed, plain.rows(kViewTables), m.stored()))
                return int(seed - firstSeed) + 1;
        }
    }
    return sequences;
}

} // namespace fault
