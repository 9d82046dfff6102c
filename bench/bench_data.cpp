// The data control (P) beside three anchors, on the same generated files and the same eight
// boxes:
//   Q  the ordinary Qt way: QSqlQueryModel for the view, QSqlTableModel for a table, with a
//      QDataWidgetMapper, over Qt's SQLite driver;
//   R  the engine's C interface walking the view with one forward cursor;
//   Rk the engine's C interface doing a dynaset's work: a vector of rowids, one read by rowids
//      per step.
// Sizes: QUENLO_BENCH_SIZES, marks per file, comma-separated (default 1000,100000,1000000;
// add 10000000 for the large file, a run of about half an hour).
#include "support/Figures.h"
#include "support/Generator.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDataWidgetMapper>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QWidget>
#include <array>
#include <benchmark/benchmark.h>
#include <cstring>
#include <data/DataControl.h>
#include <data/Database.h>
#include <malloc.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <windows/Form2.h>
#include <windows/GradeView.h>
#include <windows/TableEditor.h>

namespace {

// The eight columns the console binds, and where each stands among the view's ten.
const char* const kBound[] = {"Test1.SNo", "name", "sex", "age", "Test2.CNo", "class", "mark", "xuefen"};
constexpr int kBoundSection[] = {0, 1, 2, 3, 5, 8, 6, 9};
constexpr int kBoxes = 8;

// The dynaset's two statements: the keys of the view's rows, and one row by its keys. The keys
// must come in the view's own order (Test2 walked by rowid); left to itself the engine would
// walk Test2's key index instead, which covers the rowids but lists the rows in another order.
const char* const kKeys = "SELECT Test1.rowid,Test2.rowid,Test3.rowid FROM Test1,Test2 NOT INDEXED,Test3 "
                          "WHERE Test1.SNO=Test2.SNo and Test2.CNo=Test3.CNo";
const char* const kRowByKeys = "SELECT Test1.SNo,Test1.name,Test1.sex,Test1.age,Test2.CNo,Test3.class,Test2.mark,Test3.xuefen "
                               "FROM Test1,Test2,Test3 WHERE Test1.rowid=?1 AND Test2.rowid=?2 AND Test3.rowid=?3";

struct Db {
    std::string label;
    QString path;
    std::int64_t rows;
};

QByteArray viewStatement() { return windows::GradeView::kStatement.toUtf8(); }

// Eight boxes on a window that is never shown, as every variant fills them.
struct Boxes {
    QWidget window;
    std::array<QLineEdit*, kBoxes> box{};
    Boxes()
    {
        for (auto& b : box)
            b = new QLineEdit(&window);
    }
};

// --- P: this program's data control ------------------------------------------------------

struct PView {
    QWidget window;
    data::DataControl* data1;
    explicit PView(const QString& path)
    {
        data1 = new data::DataControl(&window);
        data1->setDatabaseName(path);
        data1->setRecordSource(windows::GradeView::kStatement);
        for (const char* column : kBound)
            data1->bind(new QLineEdit(&window), QString::fromUtf8(column));
    }
    void open() { data1->open(); }
    bool next()
    {
        data1->Recordset().MoveNext();
        return !data1->Recordset().EOF_();
    }
    void first() { data1->Recordset().MoveFirst(); }
    void last() { data1->Recordset().MoveLast(); }
    std::int64_t at() const { return data1->Recordset().AbsolutePosition(); }
};

// The data work alone: the recordset with no control, boxes or events.
struct PData {
    data::Recordset rs;
    explicit PData(const QString& path)
        : rs(data::Database::open(path), windows::GradeView::kStatement, false)
    {
    }
    bool next()
    {
        rs.MoveNext();
        return !rs.EOF_();
    }
    void first() { rs.MoveFirst(); }
};

// --- Q: the ordinary Qt way ----------------------------------------------------------------

QString newConnectionName()
{
    static int n = 0;
    return QStringLiteral("anchor%1").arg(++n);
}

// A connection of Qt's SQLite driver, removed with its last user.
struct QConnection {
    QString name = newConnectionName();
    explicit QConnection(const QString& path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            std::fprintf(stderr, "Q: cannot open %s\n", qPrintable(path));
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
    ~QConnection() { QSqlDatabase::removeDatabase(name); }
};

// The model fetches the view 256 rows at a time, as a view over it would ask.
bool qReach(QSqlQueryModel& model, int row)
{
    while (row >= model.rowCount() && model.canFetchMore())
        model.fetchMore();
    return row < model.rowCount();
}

struct QView {
    Boxes boxes;
    QString path;
    std::unique_ptr<QConnection> connection;
    std::unique_ptr<QSqlQueryModel> model;
    std::unique_ptr<QDataWidgetMapper> mapper;
    explicit QView(const QString& p) : path(p) {}
    ~QView()
    {
        mapper.reset();
        model.reset();
    }
    void open()
    {
        connection = std::make_unique<QConnection>(path);
        model = std::make_unique<QSqlQueryModel>();
        model->setQuery(windows::GradeView::kStatement, connection->db());
        mapper = std::make_unique<QDataWidgetMapper>();
        mapper->setModel(model.get());
        for (int i = 0; i < kBoxes; ++i)
            mapper->addMapping(boxes.box[i], kBoundSection[i]);
        mapper->toFirst();
    }
    bool next()
    {
        const int row = mapper->currentIndex() + 1;
        if (!qReach(*model, row))
            return false;
        mapper->setCurrentIndex(row);
        return true;
    }
    void first() { mapper->toFirst(); }
    void last()
    {
        while (model->canFetchMore())
            model->fetchMore();
        mapper->toLast();
    }
    std::int64_t at() const { return mapper->currentIndex(); }
};

// The data work alone: the model's values of the next row as text.
struct QData {
    QConnection connection;
    QSqlQueryModel model;
    int row = 0;
    explicit QData(const QString& path)
        : connection(path)
    {
        model.setQuery(windows::GradeView::kStatement, connection.db());
    }
    bool next()
    {
        if (!qReach(model, row + 1))
            return false;
        ++row;
        for (int s : kBoundSection)
            benchmark::DoNotOptimize(model.data(model.index(row, s)).toString());
        return true;
    }
    void first() { row = 0; }
};

// --- R and Rk: the engine's C interface ----------------------------------------------------

sqlite3_stmt* prepare(sqlite3* h, const char* sql)
{
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(h));
    return s;
}

QString columnText(sqlite3_stmt* s, int c)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c));
}

// The view's statement stepped forward; values taken straight from the cursor.
struct RCursor {
    sqlite3* h = nullptr;
    sqlite3_stmt* s = nullptr;
    explicit RCursor(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
        s = prepare(h, viewStatement().constData());
    }
    ~RCursor()
    {
        sqlite3_finalize(s);
        sqlite3_close(h);
    }
    bool step() { return sqlite3_step(s) == SQLITE_ROW; }
    void rewind() { sqlite3_reset(s); }
};

// Eight boxes over an engine source opened by open(), and the row they show.
template <class Source>
struct EngineView {
    Boxes boxes;
    QString path;
    std::unique_ptr<Source> c;
    std::int64_t row = -1;
    explicit EngineView(const QString& p) : path(p) {}
    std::int64_t at() const { return row; }
};

struct RView : EngineView<RCursor> {
    using EngineView::EngineView;
    void fill(sqlite3_stmt* s)
    {
        for (int i = 0; i < kBoxes; ++i)
            boxes.box[i]->setText(columnText(s, kBoundSection[i]));
    }
    void open()
    {
        c = std::make_unique<RCursor>(path);
        row = -1;
        next();
    }
    bool next()
    {
        if (!c->step())
            return false;
        ++row;
        fill(c->s);
        return true;
    }
    void first()
    {
        c->rewind();
        row = -1;
        next();
    }
    // A forward cursor knows the last row only when it steps past it: it keeps each row's values.
    void last()
    {
        std::array<std::string, kBoxes> kept;
        while (c->step()) {
            ++row;
            for (int i = 0; i < kBoxes; ++i)
                kept[i].assign(reinterpret_cast<const char*>(sqlite3_column_text(c->s, kBoundSection[i])),
                               size_t(sqlite3_column_bytes(c->s, kBoundSection[i])));
        }
        for (int i = 0; i < kBoxes; ++i)
            boxes.box[i]->setText(QString::fromStdString(kept[i]));
    }
};

struct RData {
    RCursor c;
    explicit RData(const QString& path) : c(path) { c.step(); }
    bool next()
    {
        if (!c.step())
            return false;
        for (int s : kBoundSection)
            benchmark::DoNotOptimize(columnText(c.s, s));
        return true;
    }
    void first()
    {
        c.rewind();
        c.step();
    }
};

// A dynaset by hand: the keys of the rows read as they are reached, each row read by its keys.
struct RkSet {
    sqlite3* h = nullptr;
    sqlite3_stmt* keys = nullptr;
    sqlite3_stmt* read = nullptr;
    std::vector<std::array<sqlite3_int64, 3>> ids;
    bool complete = false;
    explicit RkSet(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
        keys = prepare(h, kKeys);
        read = prepare(h, kRowByKeys);
    }
    ~RkSet()
    {
        sqlite3_finalize(keys);
        sqlite3_finalize(read);
        sqlite3_close(h);
    }
    bool reach(std::int64_t i)
    {
        while (!complete && std::int64_t(ids.size()) <= i) {
            if (sqlite3_step(keys) != SQLITE_ROW) {
                complete = true;
                sqlite3_reset(keys); // lets its snapshot go
                break;
            }
            ids.push_back({sqlite3_column_int64(keys, 0), sqlite3_column_int64(keys, 1), sqlite3_column_int64(keys, 2)});
        }
        return i < std::int64_t(ids.size());
    }
    // Reads row i into the statement `read`, to be taken and then reset by the caller.
    bool readRow(std::int64_t i)
    {
        if (!reach(i))
            return false;
        for (int t = 0; t < 3; ++t)
            sqlite3_bind_int64(read, t + 1, ids[size_t(i)][size_t(t)]);
        return sqlite3_step(read) == SQLITE_ROW;
    }
};

struct RkView : EngineView<RkSet> {
    using EngineView::EngineView;
    bool move(std::int64_t i)
    {
        const bool ok = c->readRow(i);
        if (ok) {
            for (int b = 0; b < kBoxes; ++b)
                boxes.box[b]->setText(columnText(c->read, b));
            row = i;
        }
        sqlite3_reset(c->read);
        return ok;
    }
    void open()
    {
        c = std::make_unique<RkSet>(path);
        move(0);
    }
    bool next() { return move(row + 1); }
    void first() { move(0); }
    void last()
    {
        c->reach(std::numeric_limits<std::int64_t>::max());
        move(std::int64_t(c->ids.size()) - 1);
    }
};

struct RkData {
    RkSet set;
    std::int64_t row = 0;
    explicit RkData(const QString& path) : set(path) { set.reach(0); }
    bool next()
    {
        const bool ok = set.readRow(row + 1);
        if (ok) {
            for (int b = 0; b < kBoxes; ++b)
                benchmark::DoNotOptimize(columnText(set.read, b));
            ++row;
        }
        sqlite3_reset(set.read);
        return ok;
    }
    void first() { row = 0; }
};

// --- The cases, one template per case over the four variants -----------------------------

// settle: the event loop runs once after opening, so that what opening leaves to it (the
// keyset's first rows, read ahead) is counted too.
template <class View, bool settle = false>
void openFirst(benchmark::State& state, const Db& db)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto v = std::make_unique<View>(db.path);
        state.ResumeTiming();
        v->open();
        if constexpr (settle)
            QCoreApplication::processEvents();
        state.PauseTiming();
        if (v->at() != 0) {
            state.ResumeTiming();
            state.SkipWithError("the view did not open on its first row");
            break;
        }
        v.reset();
        state.ResumeTiming();
    }
}

// One step per iteration, back to the first row (untimed) at the end.
template <class View>
void oneStep(benchmark::State& state, const Db& db)
{
    auto v = std::make_unique<View>(db.path);
    if constexpr (requires(View& x) { x.open(); })
        v->open();
    for (auto _ : state) {
        if (!v->next()) {
            state.PauseTiming();
            v->first();
            state.ResumeTiming();
        }
    }
}

// The first 1,000 steps after opening (999 on a file of 1,000 rows).
template <class View>
void thousandSteps(benchmark::State& state, const Db& db)
{
    const std::int64_t steps = std::min<std::int64_t>(1000, db.rows - 1);
    for (auto _ : state) {
        state.PauseTiming();
        auto v = std::make_unique<View>(db.path);
        v->open();
        state.ResumeTiming();
        for (std::int64_t i = 0; i < steps; ++i)
            v->next();
        state.PauseTiming();
        if (v->at() != steps) {
            state.ResumeTiming();
            state.SkipWithError("the steps did not reach their row");
            break;
        }
        v.reset();
        state.ResumeTiming();
    }
}

template <class View>
void moveLast(benchmark::State& state, const Db& db)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto v = std::make_unique<View>(db.path);
        v->open();
        state.ResumeTiming();
        v->last();
        state.PauseTiming();
        if (v->at() != db.rows - 1) {
            state.ResumeTiming();
            state.SkipWithError("the move did not reach the last row");
            break;
        }
        v.reset();
        state.ResumeTiming();
    }
}

// "下一条" on the grade console itself, as the button's click runs it (P only: the whole window).
void consoleNext(benchmark::State& state, const Db& db)
{
    windows::Form2 form(db.path);
    auto* next = form.findChild<QAbstractButton*>(QStringLiteral("C4"));
    auto* first = form.findChild<QAbstractButton*>(QStringLiteral("C5"));
    auto* data1 = form.findChild<data::DataControl*>(QStringLiteral("Data1"));
    std::int64_t at = 0;
    for (auto _ : state) {
        if (at == db.rows - 1) {
            state.PauseTiming();
            first->click();
            at = 0;
            state.ResumeTiming();
        }
        next->click();
        ++at;
    }
    if (data1->Recordset().AbsolutePosition() != at)
        state.SkipWithError("下一条 did not move one row");
}

// Folds the WAL that the writes left back into the file, so that the reads measured after them
// (in any order: repetitions interleave) do not search a long WAL for every page.
void checkpoint(const Db& db)
{
    sqlite3* h = nullptr;
    sqlite3_open_v2(db.path.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(h, 5000);
    sqlite3_exec(h, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(h);
}

// --- 更新: the mark editor's update against a plain transaction of the same work -------------

// "更新(&U)" in the mark editor with the mark box changed, on its first row.
void editorUpdate(benchmark::State& state, const Db& db)
{
    windows::TableEditor editor(QStringLiteral("Test2"), db.path);
    auto* mark = editor.findChild<QLineEdit*>(QStringLiteral("txtFields(2)"));
    auto* update = editor.findChild<QAbstractButton*>(QStringLiteral("cmdUpdate"));
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        mark->setText(QString::number(50 + (++i % 2)));
        state.ResumeTiming();
        update->click();
    }
    state.counters["wal_bytes_after"] = double(QFile(db.path + QStringLiteral("-wal")).size());
}
// A write benchmark, then its WAL folded back once all its connections are gone.
template <void (*Write)(benchmark::State&, const Db&)>
void thenCheckpoint(benchmark::State& state, const Db& db)
{
    Write(state, db);
    checkpoint(db);
}

// The same work by hand, with the program's durability (WAL, synchronous FULL): in one
// transaction, write the row only while it still has its key values, check that it did, and
// read the row back. With EmptyLog, the log is then folded into the file and emptied as the
// program does after every write, so that the two can be told apart.
template <bool EmptyLog>
void plainUpdate(benchmark::State& state, const Db& db)
{
    sqlite3* h = nullptr;
    sqlite3_open_v2(db.path.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(h, 5000);
    sqlite3_exec(h, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_exec(h, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_stmt* key = prepare(h, "SELECT SNo, CNo FROM Test2 WHERE rowid=1");
    sqlite3_step(key);
    const std::string sno = reinterpret_cast<const char*>(sqlite3_column_text(key, 0));
    const std::string cno = reinterpret_cast<const char*>(sqlite3_column_text(key, 1));
    sqlite3_finalize(key);
    sqlite3_stmt* up = prepare(h, "UPDATE Test2 SET mark=?1 WHERE rowid=?2 AND SNo IS ?3 AND CNo IS ?4");
    sqlite3_stmt* back = prepare(h, "SELECT SNo, CNo, mark FROM Test2 WHERE rowid=?1");
    int i = 0;
    for (auto _ : state) {
        sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_double(up, 1, 50 + (++i % 2));
        sqlite3_bind_int64(up, 2, 1);
        sqlite3_bind_text(up, 3, sno.data(), int(sno.size()), SQLITE_STATIC);
        sqlite3_bind_text(up, 4, cno.data(), int(cno.size()), SQLITE_STATIC);
        if (sqlite3_step(up) != SQLITE_DONE || sqlite3_changes(h) != 1) {
            std::fprintf(stderr, "plain update: %s\n", sqlite3_errmsg(h));
            state.SkipWithError("the update failed");
            break;
        }
        sqlite3_reset(up);
        sqlite3_bind_int64(back, 1, 1);
        if (sqlite3_step(back) != SQLITE_ROW) {
            state.SkipWithError("the row is gone");
            break;
        }
        benchmark::DoNotOptimize(columnText(back, 2));
        sqlite3_reset(back);
        if (sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError("the commit failed");
            break;
        }
        if constexpr (EmptyLog) {
            sqlite3_wal_checkpoint_v2(h, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            sqlite3_wal_checkpoint_v2(h, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        }
    }
    sqlite3_finalize(up);
    sqlite3_finalize(back);
    sqlite3_close(h);
}

// The ordinary Qt way: a QSqlTableModel on Test2 with a mapper, the mark edited and submitted.
void qtUpdate(benchmark::State& state, const Db& db)
{
    QConnection connection(db.path);
    QSqlQuery(QStringLiteral("PRAGMA synchronous=FULL"), connection.db());
    QSqlQuery(QStringLiteral("PRAGMA journal_mode=WAL"), connection.db());
    QSqlTableModel model(nullptr, connection.db());
    model.setTable(QStringLiteral("Test2"));
    model.setEditStrategy(QSqlTableModel::OnManualSubmit);
    model.select();
    Boxes boxes;
    QDataWidgetMapper mapper;
    mapper.setModel(&model);
    mapper.setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    for (int c = 0; c < 3; ++c)
        mapper.addMapping(boxes.box[c], c);
    mapper.toFirst();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        boxes.box[2]->setText(QString::number(50 + (++i % 2)));
        state.ResumeTiming();
        const bool ok = mapper.submit() && model.submitAll();
        // Submitting selects the table again; the mapper goes back to the row it showed.
        mapper.setCurrentIndex(0);
        if (!ok) {
            std::fprintf(stderr, "Q update: %s\n", qPrintable(model.lastError().text()));
            state.SkipWithError("the update failed");
            break;
        }
    }
    if (model.data(model.index(0, 2)).toInt() != 50 + i % 2)
        state.SkipWithError("the update did not reach the row");
}

// --- Memory --------------------------------------------------------------------------------

// Bytes handed out by malloc, the large blocks it maps on its own included.
std::int64_t heapInUse()
{
    const auto m = mallinfo2();
    return std::int64_t(m.uordblks + m.hblkhd);
}

std::int64_t statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Heap that opening and moving to the last row leaves held, per row of the view.
template <class View>
void heapPerRow(benchmark::State& state, const Db& db)
{
    for (auto _ : state) {
        auto v = std::make_unique<View>(db.path);
        malloc_trim(0);
        const std::int64_t heap0 = heapInUse();
        v->open();
        v->last();
        state.counters["heap_bytes_per_row"] = double(heapInUse() - heap0) / double(db.rows);
        if constexpr (std::is_same_v<View, PView>)
            state.counters["keyset_bytes_per_row"] = double(v->data1->Recordset().keysetBytes()) / double(db.rows);
        if constexpr (std::is_same_v<View, RkView>)
            state.counters["keyset_bytes_per_row"] = double(v->c->ids.capacity() * sizeof(v->c->ids[0])) / double(db.rows);
    }
}

// A fresh process opens the console and moves to the last row; prints its peak resident set
// before opening and after, and the row it reached. "console": the grade console itself, its
// pictures included; "p": the data control with its eight boxes; "q": the eight boxes over the
// ordinary Qt way.
template <class View>
std::int64_t openAndMoveLast(const char* path)
{
    View v{QString::fromLocal8Bit(path)};
    v.open();
    v.last();
    return v.at();
}

int peakChild(const char* which, const char* path, int argc, char** argv)
{
    const auto app = bench::startApplication(argc, argv);
    const std::int64_t before = statusKb("VmHWM:");
    std::int64_t at = -1;
    if (std::strcmp(which, "console") == 0) {
        windows::Form2 form{QString::fromLocal8Bit(path)};
        form.findChild<QAbstractButton*>(QStringLiteral("C6"))->click();
        at = form.findChild<data::DataControl*>(QStringLiteral("Data1"))->Recordset().AbsolutePosition();
    } else {
        at = std::strcmp(which, "p") == 0 ? openAndMoveLast<PView>(path) : openAndMoveLast<QView>(path);
    }
    std::printf("%lld %lld %lld\n", static_cast<long long>(before), static_cast<long long>(statusKb("VmHWM:")),
                static_cast<long long>(at));
    return 0;
}

void measurePeaks(const Db& db, const char* argv0)
{
    for (const char* which : {"console", "p", "q"}) {
        QProcess child;
        child.start(QString::fromLocal8Bit(argv0), {QStringLiteral("--peak-child"), QString::fromLatin1(which), db.path});
        child.waitForFinished(-1);
        const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
        if (out.size() != 3 || out[2].toLongLong() != db.rows - 1) {
            std::fprintf(stderr, "peak memory of %s: the child failed\n", which);
            continue;
        }
        const std::string name = std::string("peak/") + which + "/" + db.label;
        bench::recordCounter(name, "peak_mib", out[1].toDouble() / 1024);
        bench::recordCounter(name, "peak_growth_mib", (out[1].toDouble() - out[0].toDouble()) / 1024);
        std::printf("peak resident set, %s at %s: %.1f MiB (%.1f MiB before opening)\n", which, db.label.c_str(),
                    out[1].toDouble() / 1024, out[0].toDouble() / 1024);
    }
}

std::string sizeLabel(std::int64_t marks)
{
    if (marks >= 1000000 && marks % 1000000 == 0)
        return std::to_string(marks / 1000000) + "M";
    if (marks >= 1000 && marks % 1000 == 0)
        return std::to_string(marks / 1000) + "k";
    return std::to_string(marks);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--peak-child") == 0) {
        int one = 1;
        return peakChild(argv[2], argv[3], one, argv);
    }
    const auto app = bench::startApplication(argc, argv);

    std::vector<std::int64_t> sizes;
    for (const QString& s : qEnvironmentVariable("QUENLO_BENCH_SIZES", QStringLiteral("1000,100000,1000000")).split(QLatin1Char(',')))
        if (s.trimmed().toLongLong() > 0)
            sizes.push_back(s.trimmed().toLongLong());
    const QString folder = bench::dataFolder();
    std::fprintf(stderr, "generating (or reusing) databases in %s ...\n", qPrintable(folder));
    static std::vector<Db> dbs;
    dbs.reserve(sizes.size());
    for (std::int64_t marks : sizes) {
        const bench::Size size{marks <= 1000 ? 10 : 1000, int(std::max<std::int64_t>(100, marks / 10)), marks};
        dbs.push_back({sizeLabel(marks), bench::cachedDatabase(folder, size), marks});
    }
    if (!qEnvironmentVariableIsSet("QUENLO_BENCH_NO_PEAK"))
        measurePeaks(dbs.back(), argv[0]);

    using benchmark::RegisterBenchmark;
    std::vector<bench::Target> targets;
    const char* const anchors[] = {"Q", "R", "Rk"};
    auto ratios = [&](const std::string& what, const std::string& name, const std::string& label,
                      std::initializer_list<std::pair<const char*, double>> limits, bool cpu = false) {
        for (const char* a : anchors) {
            double limit = 0;
            for (const auto& [anchor, l] : limits)
                if (std::strcmp(anchor, a) == 0)
                    limit = l;
            targets.push_back({what + " " + label + ", P/" + a, name + "/P/" + label, name + "/" + a + "/" + label, limit, "", cpu});
        }
    };
    for (const Db& db : dbs) {
        const std::string& l = db.label;
        const bool large = db.rows >= 10000000;
        auto reg = [&](const std::string& name, auto fn, benchmark::TimeUnit unit) {
            auto* b = RegisterBenchmark(name.c_str(), fn, db)->UseRealTime()->Unit(unit);
            if (large)
                b->Iterations(1);
            return b;
        };
        reg("open/P/" + l, openFirst<PView>, benchmark::kMicrosecond);
        reg("open/Q/" + l, openFirst<QView>, benchmark::kMicrosecond);
        reg("open/R/" + l, openFirst<RView>, benchmark::kMicrosecond);
        reg("open/Rk/" + l, openFirst<RkView>, benchmark::kMicrosecond);
        reg("open_settled/P/" + l, openFirst<PView, true>, benchmark::kMicrosecond);
        reg("open_settled/R/" + l, openFirst<RView, true>, benchmark::kMicrosecond);
        for (const char* v : {"P", "Q", "R", "Rk"}) {
            const std::string tail = std::string("/") + v + "/" + l;
            auto step = std::strcmp(v, "P") == 0 ? oneStep<PView> : std::strcmp(v, "Q") == 0 ? oneStep<QView>
                      : std::strcmp(v, "R") == 0 ? oneStep<RView> : oneStep<RkView>;
            auto data = std::strcmp(v, "P") == 0 ? oneStep<PData> : std::strcmp(v, "Q") == 0 ? oneStep<QData>
                      : std::strcmp(v, "R") == 0 ? oneStep<RData> : oneStep<RkData>;
            auto steps = std::strcmp(v, "P") == 0 ? thousandSteps<PView> : std::strcmp(v, "Q") == 0 ? thousandSteps<QView>
                       : std::strcmp(v, "R") == 0 ? thousandSteps<RView> : thousandSteps<RkView>;
            auto last = std::strcmp(v, "P") == 0 ? moveLast<PView> : std::strcmp(v, "Q") == 0 ? moveLast<QView>
                      : std::strcmp(v, "R") == 0 ? moveLast<RView> : moveLast<RkView>;
            RegisterBenchmark(("step" + tail).c_str(), step, db)->UseRealTime()->Unit(benchmark::kMicrosecond);
            RegisterBenchmark(("step_data" + tail).c_str(), data, db)->UseRealTime()->Unit(benchmark::kMicrosecond);
            reg("steps1000" + tail, steps, benchmark::kMicrosecond);
            reg("move_last" + tail, last, benchmark::kMillisecond);
        }
        RegisterBenchmark(("console_next/P/" + l).c_str(), consoleNext, db)->UseRealTime()->Unit(benchmark::kMicrosecond);
        RegisterBenchmark(("update/P/" + l).c_str(), thenCheckpoint<editorUpdate>, db)->Unit(benchmark::kMicrosecond);
        RegisterBenchmark(("update/plain/" + l).c_str(), thenCheckpoint<plainUpdate<false>>, db)->Unit(benchmark::kMicrosecond);
        RegisterBenchmark(("update/plain_emptied/" + l).c_str(), thenCheckpoint<plainUpdate<true>>, db)->Unit(benchmark::kMicrosecond);
        RegisterBenchmark(("update/Q/" + l).c_str(), thenCheckpoint<qtUpdate>, db)->Unit(benchmark::kMicrosecond);
        for (const char* v : {"P", "Q", "Rk"}) {
            auto fn = std::strcmp(v, "P") == 0 ? heapPerRow<PView> : std::strcmp(v, "Q") == 0 ? heapPerRow<QView> : heapPerRow<RkView>;
            RegisterBenchmark((std::string("memory/") + v + "/" + l).c_str(), fn, db)
                ->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);
        }

        ratios("open + first row shown", "open", l, {{"R", 1.3}});
        targets.push_back({"open + first row shown, then the event loop once " + l + ", P/R", "open_settled/P/" + l,
                           "open_settled/R/" + l, 0, ""});
        ratios("one 下一条 step, boxes filled", "step", l, {});
        ratios("one step, data work alone", "step_data", l, {{"Q", 1.0}, {"Rk", 1.2}});
        ratios("1,000 steps, boxes filled", "steps1000", l, {{"Q", 1.0}});
        ratios("MoveLast, boxes filled", "move_last", l, {{"Q", 0.3}, {"Rk", 1.0}});
        targets.push_back({"更新 CPU " + l + ", P/plain transaction", "update/P/" + l, "update/plain/" + l, 1.2, "", true});
        targets.push_back({"更新 CPU " + l + ", P/plain transaction with the log emptied", "update/P/" + l, "update/plain_emptied/" + l, 0, "", true});
        targets.push_back({"更新 CPU " + l + ", plain with the log emptied/plain", "update/plain_emptied/" + l, "update/plain/" + l, 0, "", true});
        targets.push_back({"更新 CPU " + l + ", Q/plain transaction", "update/Q/" + l, "update/plain/" + l, 0, "", true});
        targets.push_back({"更新 wall " + l + ", P/plain transaction", "update/P/" + l, "update/plain/" + l, 0, "", false});
        targets.push_back({"下一条 click on the console " + l + " / step with boxes, P", "console_next/P/" + l, "step/P/" + l, 0, ""});
        targets.push_back({"keyset bytes a row " + l + ", P", "memory/P/" + l, "", 12, "keyset_bytes_per_row"});
        targets.push_back({"keyset bytes a row " + l + ", Rk", "memory/Rk/" + l, "", 0, "keyset_bytes_per_row"});
        for (const char* v : {"P", "Q", "Rk"})
            targets.push_back({std::string("heap held a row after MoveLast ") + l + ", " + v, std::string("memory/") + v + "/" + l, "",
                               0, "heap_bytes_per_row"});
    }
    const std::string top = dbs.back().label;
    for (const char* p : {"console", "p"}) {
        targets.push_back({"peak resident set, " + std::string(p) + " + MoveLast " + top + ", P/Q (MiB)",
                           "peak/" + std::string(p) + "/" + top, "peak/q/" + top, 0, "peak_mib"});
        targets.push_back({"peak growth above start, " + std::string(p) + " + MoveLast " + top + ", P/Q (MiB)",
                           "peak/" + std::string(p) + "/" + top, "peak/q/" + top, 0, "peak_growth_mib"});
    }
    return bench::runAndReport(argc, argv, targets);
}
