#pragma once
// Random sequences of data actions on Data1 over the student table, mixed with writes that
// another program makes to the same file, checked after every step against a plain model:
// the keyset, the current row, the boxes, and the rows stored.
#include <QLineEdit>
#include <QWidget>
#include <data/DataControl.h>
#include <data/Database.h>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sqlite3.h>
#include <support/DataFixture.h>

namespace fault {

constexpr int kFields = 3; // SNo, name, age

struct StoredRow {
    QString v[kFields];
};

// What Data1 should do. The keyset names the rows that the record source selected when it
// opened, with the ones it saw deleted marked; a row deleted elsewhere stays deleted for it,
// though a new row with another student number later takes its rowid (the engine gives a rowid
// again once every higher one is gone). A row is known by its rowid and the student number it
// had when the record source met it or last wrote it.
struct Model {
    enum class St { Bof, Row, Deleted, Eof, New };
    std::map<qint64, StoredRow> db; // by rowid
    std::vector<qint64> keys;    // rowids
    std::vector<QString> keyOf; // student numbers
    std::vector<bool> seenDeleted;
    St st = St::Eof, pst = St::Eof;
    int cur = -1, pcur = -1, lastMod = -1;
    QString box[kFields], shown[kFields];

    // Opens on the stored rows in the engine's order, given by their student numbers (no order is
    // asked for, so the engine's is taken as it comes).
    void open(const QStringList& order)
    {
        keys.clear();
        keyOf.clear();
        seenDeleted.clear();
        for (const QString& sno : order) {
            const auto it = std::find_if(db.begin(), db.end(), [&](const auto& r) { return r.second.v[0] == sno; });
            keys.push_back(it == db.end() ? -1 : it->first);
            keyOf.push_back(sno);
            seenDeleted.push_back(false);
        }
        lastMod = -1;
        st = St::Eof;
        cur = -1;
        setBoxes(nullptr);
        const int first = nextLive(0);
        if (first >= 0)
            land(first);
    }
    void setBoxes(const StoredRow* row)
    {
        for (int f = 0; f < kFields; ++f)
            box[f] = shown[f] = row ? row->v[f] : QString();
    }
    bool dirty() const
    {
        for (int f = 0; f < kFields; ++f)
            if (box[f] != shown[f])
                return true;
        return false;
    }
    int nextLive(int from) const
    {
        for (int i = std::max(from, 0); i < int(keys.size()); ++i)
            if (!seenDeleted[size_t(i)])
                return i;
        return -1;
    }
    int prevLive(int from) const
    {
        for (int i = std::min(from, int(keys.size()) - 1); i >= 0; --i)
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

    // The stored row that keyset row i names, if it is still there.
    std::map<qint64, StoredRow>::iterator entry(int i)
    {
        const auto it = db.find(keys[size_t(i)]);
        return it != db.end() && it->second.v[0] == keyOf[size_t(i)] ? it : db.end();
    }
    // Makes row i current; a row gone from the file fails the move, after the boxes emptied.
    bool land(int i)
    {
        cur = i;
        const auto it = entry(i);
        if (it == db.end()) {
            seenDeleted[size_t(i)] = true;
            st = St::Deleted;
            setBoxes(nullptr);
            return false;
        }
        st = St::Row;
        setBoxes(&it->second);
        return true;
    }
    static bool ageOf(const QString& t, QString& out)
    {
        if (t.trimmed().isEmpty()) {
            out.clear();
            return true;
        }
        bool ok = false;
        out = QString::number(t.trimmed().toLongLong(&ok));
        return ok;
    }
    qint64 nextRowid() const { return db.empty() ? 1 : db.rbegin()->first + 1; }
    bool keyTaken(const QString& sno, qint64 except) const
    {
        for (const auto& [rowid, row] : db)
            if (rowid != except && row.v[0] == sno)
                return true;
        return false;
    }
    // The write of the changed boxes; false when it is refused or the row is gone.
    bool write()
    {
        const bool adding = st == St::New;
        const auto at = adding ? db.end() : entry(cur);
        const qint64 rowid = at == db.end() ? 0 : at->first;
        if (!adding && at == db.end()) {
            bool valid = true;
            for (int f = 0; f < kFields; ++f) {
                QString ignored;
                if (f == 2 && box[f] != shown[f] && !ageOf(box[f], ignored))
                    valid = false;
            }
            if (!valid)
                return false;
            seenDeleted[size_t(cur)] = true;
            st = St::Deleted;
            return false;
        }
        StoredRow r = adding ? StoredRow{} : db[rowid];
        for (int f = 0; f < kFields; ++f) {
            if (box[f] == shown[f])
                continue;
            if (f == 2) {
                if (!ageOf(box[f], r.v[f]))
                    return false;
            } else {
                r.v[f] = box[f];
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
    // Validate and the write it may make, before a move, an add or a bookmark jump.
    bool before()
    {
        if (dirty() && (st == St::Row || st == St::New)) {
            if (!write())
                return false;
            for (int f = 0; f < kFields; ++f)
                shown[f] = box[f];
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
        const int i = last ? prevLive(int(keys.size()) - 1) : nextLive(0);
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
        const int i = st == St::Eof ? prevLive(int(keys.size()) - 1) : prevLive(cur - 1);
        return i < 0 ? (toEnd(St::Bof), true) : land(i);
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
        for (int f = 0; f < kFields; ++f)
            shown[f] = box[f];
        const auto at = entry(cur);
        const bool there = at != db.end();
        if (there)
            db.erase(at);
        seenDeleted[size_t(cur)] = true;
        st = St::Deleted;
        return there;
    }
    bool update()
    {
        if (st != St::Row && st != St::New)
            return false;
        if (!write())
            return false;
        setBoxes(&entry(cur)->second);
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
    QStringList stored() const
    {
        QStringList out;
        for (const auto& [rowid, r] : db) {
            auto orNull = [](const QString& t) { return t.isEmpty() ? QStringLiteral("NULL") : t; };
            out << QStringLiteral("%1|%2|%3|%4").arg(rowid).arg(r.v[0], orNull(r.v[1]), orNull(r.v[2]));
        }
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
    QStringList rows()
    {
        QStringList out;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT rowid, SNo, coalesce(name,'NULL'), coalesce(age,'NULL') FROM Test1 ORDER BY rowid", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList cols;
            for (int c = 0; c < 4; ++c)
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

// Runs `sequences` random sequences of `steps` steps each; stops at the first divergence and
// reports the seed and the steps that led to it. Returns how many sequences ran.
inline int runModel(int sequences, int steps, unsigned firstSeed = 1)
{
    if (qEnvironmentVariableIsSet("QUENLO_FAULT_SEED"))
        firstSeed = unsigned(qEnvironmentVariableIntValue("QUENLO_FAULT_SEED")), sequences = 1;
    const QStringList values[kFields] = {
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("5"), QString()},
        {QStringLiteral("戊"), QString(), QString(20, QChar(0x4E01)), QString(21, QChar(0x4E00))},
        {QStringLiteral("18"), QStringLiteral(" 7 "), QString(), QStringLiteral("x")},
    };
    const char* const fields[kFields] = {"SNo", "name", "age"};
    testing_support::DataFolder folder;
    OtherProgram other(folder.database());
    for (unsigned seed = firstSeed; seed < firstSeed + unsigned(sequences); ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        Model m;
        other.run("DELETE FROM Test1");
        // Rowids start again from 1 in every sequence.
        other.run("INSERT INTO Test1 (rowid, SNo, name, age) VALUES (1,'1','甲',20),(2,'2','乙',19),(3,'3','丙',21)");
        m.db = {{1, {{"1", "甲", "20"}}}, {2, {{"2", "乙", "19"}}}, {3, {{"3", "丙", "21"}}}};

        QWidget window;
        data::DataControl data1(&window);
        data1.setDatabaseName(folder.database());
        data1.setRecordSource(QStringLiteral("Test1"));
        QLineEdit* boxes[kFields];
        for (int f = 0; f < kFields; ++f)
            data1.bind(boxes[f] = new QLineEdit(&window), QLatin1String(fields[f]));
        data1.open();
        m.open(engineOrder(folder.database()));

        QStringList trail;
        for (int step = 0; step < steps; ++step) {
            bool expected = true, actual = true;
            auto run = [&](const std::function<void()>& f) {
                try {
                    f();
                } catch (const data::DataError&) {
                    actual = false;
                }
            };
            data::Recordset& rs = data1.Recordset();
            switch (pick(14)) {
            case 0: expected = m.moveFirstOrLast(false), run([&] { rs.MoveFirst(); }), trail << "first"; break;
            case 1: expected = m.moveFirstOrLast(true), run([&] { rs.MoveLast(); }), trail << "last"; break;
            case 2: expected = m.moveNext(), run([&] { rs.MoveNext(); }), trail << "next"; break;
            case 3: expected = m.movePrevious(), run([&] { rs.MovePrevious(); }), trail << "previous"; break;
            case 4: expected = m.addNew(), run([&] { rs.AddNew(); }), trail << "add"; break;
            case 5: expected = m.remove(), run([&] { rs.Delete(); }), trail << "delete"; break;
            case 6: expected = m.update(), run([&] { data1.UpdateRecord(); }), trail << "update"; break;
            case 7: run([&] { data1.Refresh(); }), m.open(engineOrder(folder.database())), trail << "refresh"; break;
            case 8: expected = m.toLastModified(), run([&] { rs.setBookmark(rs.LastModified()); }), trail << "lastmodified"; break;
            case 9: { // another program renames a student
                if (m.db.empty())
                    break;
                auto it = std::next(m.db.begin(), pick(int(m.db.size())));
                const QString name = QStringLiteral("外%1").arg(pick(10));
                other.run("UPDATE Test1 SET name=? WHERE rowid=?", {name, QString::number(it->first)});
                it->second.v[1] = name;
                trail << QStringLiteral("other renames %1").arg(it->first);
                break;
            }
            case 10: { // another program deletes a student
                if (m.db.empty())
                    break;
                auto it = std::next(m.db.begin(), pick(int(m.db.size())));
                other.run("DELETE FROM Test1 WHERE rowid=?", {QString::number(it->first)});
                trail << QStringLiteral("other deletes %1").arg(it->first);
                m.db.erase(it);
                break;
            }
            case 11: { // another program adds a student
                const QString sno = QString::number(6 + pick(3));
                const bool taken = m.keyTaken(sno, 0);
                const qint64 rowid = m.nextRowid();
                EXPECT_EQ(other.run("INSERT INTO Test1 (SNo, name) VALUES (?, '外')", {sno}), !taken);
                if (!taken)
                    m.db[rowid] = {{sno, QStringLiteral("外"), QString()}};
                trail << QStringLiteral("other adds %1").arg(sno);
                break;
            }
            default: {
                const int f = pick(kFields);
                const QString v = values[f][pick(int(values[f].size()))];
                m.box[f] = v;
                boxes[f]->setText(v);
                trail << QStringLiteral("type %1=%2").arg(QLatin1String(fields[f]), v);
            }
            }
            if (qEnvironmentVariableIsSet("QUENLO_FAULT_TRACE"))
                std::printf("%-28s real %d pos %d [%s|%s|%s]  model %d pos %d st %d [%s|%s|%s] lastMod %d db %s\n", qPrintable(trail.last()),
                            actual, data1.Recordset().AbsolutePosition(), qPrintable(boxes[0]->text()), qPrintable(boxes[1]->text().left(3)),
                            qPrintable(boxes[2]->text()), expected, m.position(), int(m.st), qPrintable(m.box[0]), qPrintable(m.box[1].left(3)),
                            qPrintable(m.box[2]), m.lastMod, qPrintable(other.rows().join(QLatin1Char(' '))));
            SCOPED_TRACE(QStringLiteral("seed %1: %2").arg(seed).arg(trail.join(QLatin1String(", "))).toStdString());
            EXPECT_EQ(actual, expected);
            EXPECT_EQ(data1.Recordset().AbsolutePosition(), m.position());
            EXPECT_EQ(data1.Recordset().EOF_(), m.eof());
            EXPECT_EQ(data1.Recordset().BOF_(), m.bof());
            for (int f = 0; f < kFields; ++f)
                EXPECT_EQ(boxes[f]->text(), m.box[f]) << fields[f];
            EXPECT_EQ(other.rows(), m.stored());
            if (::testing::Test::HasFailure())
                return int(seed - firstSeed) + 1;
        }
    }
    return sequences;
}

} // namespace fault
