// The data control against plain SQLite on a small and a big generated test2.mdb.
#include "support/Figures.h"
#include "support/Generator.h"

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <data/DataControl.h>
#include <data/Database.h>
#include <malloc.h>
#include <memory>
#include <sqlite3.h>
#include <windows/Form2.h>
#include <windows/GradeView.h>
#include <windows/TableEditor.h>

namespace {

// The eight columns the console binds.
const char* const kBound[] = {"Test1.SNo", "name", "sex", "age", "Test2.CNo", "class", "mark", "xuefen"};

struct Db {
    std::string label;
    QString path;
    std::int64_t rows;
};

// Data1 over the joined grade view with the console's eight boxes, not shown.
struct ViewControl {
    QWidget window;
    data::DataControl* data1;
    explicit ViewControl(const QString& path)
    {
        data1 = new data::DataControl(&window);
        data1->setDatabaseName(path);
        data1->setRecordSource(windows::GradeView::kStatement);
        for (const char* column : kBound)
            data1->bind(new QLineEdit(&window), QString::fromUtf8(column));
    }
};

// A plain connection with the program's durability settings.
sqlite3* plainConnection(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    return db;
}

void requireFirstRow(benchmark::State& state, data::DataControl* data1)
{
    if (!data1->isOpen() || data1->Recordset().AbsolutePosition() != 0)
        state.SkipWithError("the view did not open on its first row");
}

void openView(benchmark::State& state, const Db& db)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto control = std::make_unique<ViewControl>(db.path);
        state.ResumeTiming();
        control->data1->open();
        state.PauseTiming();
        requireFirstRow(state, control->data1);
        control.reset();
        state.ResumeTiming();
    }
}

void scanAnchor(benchmark::State& state, const Db& db)
{
    const QByteArray statement = windows::GradeView::kStatement.toUtf8();
    std::int64_t rows = 0;
    for (auto _ : state) {
        sqlite3* h = nullptr;
        sqlite3_open_v2(db.path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(h, statement.constData(), -1, &s, nullptr);
        rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(s);
        sqlite3_close(h);
    }
    if (rows != db.rows)
        state.SkipWithError("the view has not the generated number of rows");
}

void moveLast(benchmark::State& state, const Db& db)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto control = std::make_unique<ViewControl>(db.path);
        control->data1->open();
        requireFirstRow(state, control->data1);
        state.ResumeTiming();
        control->data1->Recordset().MoveLast();
        state.PauseTiming();
        if (control->data1->Recordset().AbsolutePosition() != db.rows - 1)
            state.SkipWithError("MoveLast did not reach the last row");
        control.reset();
        state.ResumeTiming();
    }
}

// "下一条" on the grade console, as the button's click runs it.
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

// The same step on the data control alone, and on its recordset without boxes or events.
void controlNext(benchmark::State& state, const Db& db, bool withBoxes)
{
    ViewControl control(db.path);
    std::unique_ptr<data::Recordset> bare;
    if (withBoxes)
        control.data1->open();
    else
        bare = std::make_unique<data::Recordset>(data::Database::open(db.path), windows::GradeView::kStatement, false);
    data::Recordset& rs = withBoxes ? control.data1->Recordset() : *bare;
    std::int64_t at = 0;
    for (auto _ : state) {
        if (at == db.rows - 1) {
            state.PauseTiming();
            rs.MoveFirst();
            at = 0;
            state.ResumeTiming();
        }
        rs.MoveNext();
        ++at;
    }
    if (rs.AbsolutePosition() != at)
        state.SkipWithError("MoveNext did not move one row");
}

void rowidAnchor(benchmark::State& state, const Db& db)
{
    sqlite3* h = plainConnection(db.path);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(h, "SELECT SNo, CNo, mark FROM Test2 WHERE rowid=?", -1, &s, nullptr);
    std::int64_t rowid = 0;
    for (auto _ : state) {
        rowid = rowid % db.rows + 1;
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, rowid);
        if (sqlite3_step(s) != SQLITE_ROW)
            state.SkipWithError("no such row");
        benchmark::DoNotOptimize(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
    sqlite3_close(h);
}

// "更新(&U)" in the mark editor with the mark box changed.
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

void updateAnchor(benchmark::State& state, const Db& db)
{
    sqlite3* h = plainConnection(db.path);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(h, "UPDATE Test2 SET mark=? WHERE rowid=?", -1, &s, nullptr);
    int i = 0;
    for (auto _ : state) {
        sqlite3_reset(s);
        sqlite3_bind_double(s, 1, 50 + (++i % 2));
        sqlite3_bind_int64(s, 2, 1);
        if (sqlite3_step(s) != SQLITE_DONE)
            state.SkipWithError("the update failed");
    }
    sqlite3_finalize(s);
    sqlite3_close(h);
    state.counters["wal_bytes_after"] = double(QFile(db.path + QStringLiteral("-wal")).size());
}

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

// What the whole keyset of the view costs above the process before it opened.
void keysetMemory(benchmark::State& state, const Db& db)
{
    for (auto _ : state) {
        auto control = std::make_unique<ViewControl>(db.path);
        malloc_trim(0);
        const std::int64_t heap0 = heapInUse(), rss0 = statusKb("VmRSS:"), peak0 = statusKb("VmHWM:");
        control->data1->open();
        control->data1->Recordset().MoveLast();
        const std::int64_t heap1 = heapInUse(), rss1 = statusKb("VmRSS:"), peak1 = statusKb("VmHWM:");
        const double rows = double(control->data1->Recordset().keysetRowsRead());
        state.counters["heap_bytes_per_row"] = double(heap1 - heap0) / rows;
        state.counters["rss_bytes_per_row"] = double(rss1 - rss0) * 1024 / rows;
        state.counters["peak_rss_growth_per_row"] = double(std::max<std::int64_t>(0, peak1 - std::max(peak0, rss0))) * 1024 / rows;
        state.counters["keyset_bytes_per_row"] = double(control->data1->Recordset().keysetBytes()) / rows;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const auto app = bench::startApplication(argc, argv);
    const std::int64_t bigMarks = qEnvironmentVariableIsSet("QUENLO_BENCH_BIG_MARKS")
        ? qEnvironmentVariable("QUENLO_BENCH_BIG_MARKS").toLongLong()
        : 1000000;
    const bench::Size smallSize{10, 100, 1000};
    const bench::Size bigSize{1000, int(std::max<std::int64_t>(100, bigMarks / 10)), bigMarks};
    const QString folder = bench::dataFolder();
    std::fprintf(stderr, "generating (or reusing) databases in %s ...\n", qPrintable(folder));
    static const Db small{"small", bench::cachedDatabase(folder, smallSize), smallSize.marks};
    static const Db big{"big", bench::cachedDatabase(folder, bigSize), bigSize.marks};

    using benchmark::RegisterBenchmark;
    RegisterBenchmark("keyset_memory/big", keysetMemory, big)->Iterations(1)->Unit(benchmark::kMillisecond);
    for (const Db* db : {&small, &big}) {
        const std::string l = "/" + db->label;
        RegisterBenchmark(("open_view" + l).c_str(), openView, *db)->UseRealTime()->Unit(benchmark::kMicrosecond);
        RegisterBenchmark(("scan_anchor" + l).c_str(), scanAnchor, *db)->UseRealTime()->Unit(benchmark::kMillisecond);
        RegisterBenchmark(("move_last" + l).c_str(), moveLast, *db)->UseRealTime()->Unit(benchmark::kMillisecond);
        RegisterBenchmark(("console_next" + l).c_str(), consoleNext, *db)->UseRealTime()->Unit(benchmark::kMicrosecond);
        RegisterBenchmark(("control_next" + l).c_str(), controlNext, *db, true)->UseRealTime()->Unit(benchmark::kMicrosecond);
        RegisterBenchmark(("recordset_next" + l).c_str(), controlNext, *db, false)->UseRealTime()->Unit(benchmark::kMicrosecond);
        RegisterBenchmark(("rowid_anchor" + l).c_str(), rowidAnchor, *db)->UseRealTime()->Unit(benchmark::kMicrosecond);
    }
    RegisterBenchmark("editor_update/big", editorUpdate, big)->UseRealTime()->Unit(benchmark::kMicrosecond);
    RegisterBenchmark("update_anchor/big", updateAnchor, big)->UseRealTime()->Unit(benchmark::kMicrosecond);

    return bench::runAndReport(argc, argv, {
        {"first row at 1M marks / at 1k marks", "open_view/big", "open_view/small", 1.5, ""},
        {"first row at 1M marks / plain scan of the view (far below)", "open_view/big", "scan_anchor/big", 0.05, ""},
        {"MoveLast at 1M marks / plain scan of the view", "move_last/big", "scan_anchor/big", 1.2, ""},
        {"MoveLast at 1k marks / plain scan of the view", "move_last/small", "scan_anchor/small", 1.2, ""},
        {"下一条 at 1M marks / plain SELECT by rowid", "console_next/big", "rowid_anchor/big", 2.0, ""},
        {"下一条 at 1k marks / plain SELECT by rowid", "console_next/small", "rowid_anchor/small", 2.0, ""},
        {"下一条 at 1M marks / at 1k marks (size-independent)", "console_next/big", "console_next/small", 1.2, ""},
        {"更新 one box / plain prepared UPDATE", "editor_update/big", "update_anchor/big", 1.5, ""},
        {"keyset heap bytes per row (1M marks)", "keyset_memory/big", "", 32, "heap_bytes_per_row"},
        {"keyset RSS bytes per row (1M marks)", "keyset_memory/big", "", 32, "rss_bytes_per_row"},
    });
}
