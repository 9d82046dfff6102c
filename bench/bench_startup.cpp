// Start-up until Form1 is first painted, against a bare Qt window with one label, offscreen.
// Warm: in this process, window after window. Cold: a fresh process each time, timed from
// main() to the first paint, QApplication and fonts included.
#include "support/Figures.h"

#include <Pictures.h>
#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QPixmap>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <app/Account.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <toolkit/Controls.h>
#include <toolkit/MessageBox.h>
#include <toolkit/Windows.h>
#include <windows/Form1.h>
#include <windows/WindowPictures.h>

namespace {

// Notes the first paint of a window.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

bool waitForPaint(QWidget* w, PaintWatch& watch)
{
    QElapsedTimer guard;
    guard.start();
    while (!watch.painted && guard.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return watch.painted;
}

// As the program starts: the account setting read, Form1 registered and shown.
QWidget* showForm1(const QString& accountPath, PaintWatch& watch)
{
    const app::Account account = app::Account::load(accountPath);
    toolkit::registerWindow(QStringLiteral("Form1"), [account, &watch] {
        auto* w = new windows::Form1(
            [account](const QString& user, const QString& password) { return account.matches(user, password); });
        w->installEventFilter(&watch);
        return w;
    });
    if (account.state() != app::Account::State::Set)
        toolkit::msgBox(account.problem(), 48);
    return toolkit::show(QStringLiteral("Form1"));
}

QWidget* showBare(PaintWatch& watch)
{
    auto* w = new QWidget;
    w->installEventFilter(&watch);
    auto* label = new QLabel(QStringLiteral("欢迎登陆学生Quenlo"), w);
    label->move(20, 20);
    w->resize(362, 351);
    w->show();
    return w;
}

QString g_accountPath;

// The same pictures decoded only as far as Form1 draws them (from the top-left corner, never
// scaled): the background's client area, and a button's face for the others.
void decodeForm1PicturesClipped(benchmark::State& state)
{
    const QSize client(362, 351), face(97, 25);
    QVector<QPair<QByteArray, QSize>> encoded;
    for (const char* name : {"picture01", "picture02", "picture03", "picture04"})
        encoded.append({assets::encodedPicture(QString::fromLatin1(name)), encoded.isEmpty() ? client : face});
    for (auto _ : state) {
        for (const auto& [bytes, size] : encoded) {
            QBuffer buffer;
            buffer.setData(bytes);
            QImageReader reader(&buffer);
            reader.setClipRect(QRect(QPoint(0, 0), size));
            benchmark::DoNotOptimize(QPixmap::fromImage(reader.read()));
        }
    }
}

// What Form1's four pictures cost to decode uncached, the share of a cold start they explain.
void decodeForm1Pictures(benchmark::State& state)
{
    QVector<QByteArray> encoded;
    for (const char* name : {"picture01", "picture02", "picture03", "picture04"})
        encoded << assets::encodedPicture(QString::fromLatin1(name));
    for (auto _ : state)
        for (const QByteArray& bytes : encoded)
            benchmark::DoNotOptimize(QPixmap::fromImage(QImage::fromData(bytes)));
}

void startForm1(benchmark::State& state)
{
    for (auto _ : state) {
        PaintWatch watch;
        QWidget* w = showForm1(g_accountPath, watch);
        if (!waitForPaint(w, watch))
            state.SkipWithError("Form1 was never painted");
        state.PauseTiming();
        toolkit::resetWindows();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void startBare(benchmark::State& state)
{
    for (auto _ : state) {
        PaintWatch watch;
        std::unique_ptr<QWidget> w(showBare(watch));
        if (!waitForPaint(w.get(), watch))
            state.SkipWithError("the bare window was never painted");
        state.PauseTiming();
        w.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// The child's side of a cold start: prints the nanoseconds from main() to the first paint.
int coldChild(const char* which, const char* accountPath, char* argv0)
{
    QElapsedTimer timer;
    timer.start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool form1 = std::strcmp(which, "form1") == 0;
    if (form1)
        toolkit::startFontSetup(); // as the program starts (app::run)
    int argc = 1;
    char* argv[] = {argv0, nullptr};
    QApplication app(argc, argv);
    toolkit::setMessageBoxHook([](const toolkit::MessageBoxRecord&) {}); // never wait for a click
    PaintWatch watch;
    QWidget* w = nullptr;
    if (form1) {
        // As the program starts (app::run).
        windows::prefetchWindowPictures(QStringLiteral("Form1"));
        toolkit::installFonts();
        w = showForm1(QString::fromLocal8Bit(accountPath), watch);
    } else {
        w = showBare(watch);
    }
    if (!waitForPaint(w, watch))
        return 1;
    std::printf("%lld\n", static_cast<long long>(timer.nsecsElapsed()));
    return 0;
}

double medianColdStart(const QString& which, int runs)
{
    std::vector<double> ns;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--cold-child"), which, g_accountPath});
        child.waitForFinished(30000);
        bool ok = false;
        const double v = QString::fromUtf8(child.readAllStandardOutput()).trimmed().toDouble(&ok);
        if (ok)
            ns.push_back(v);
    }
    if (ns.empty())
        return 0;
    std::sort(ns.begin(), ns.end());
    return ns[ns.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--cold-child") == 0)
        return coldChild(argv[2], argv[3], argv[0]);

    const auto app = bench::startApplication(argc, argv);
    QTemporaryDir folder;
    g_accountPath = folder.filePath(QStringLiteral("account.ini"));
    app::Account::save(g_accountPath, QStringLiteral("1001"), QStringLiteral("secret"));

    // Cold starts alternate between the two, so that both meet the same machine.
    int coldRuns = qEnvironmentVariableIsSet("QUENLO_BENCH_COLD_RUNS") ? qEnvironmentVariableIntValue("QUENLO_BENCH_COLD_RUNS") : 15;
    std::vector<double> form1, bare;
    for (int i = 0; i < coldRuns; ++i) {
        bare.push_back(medianColdStart(QStringLiteral("bare"), 1));
        form1.push_back(medianColdStart(QStringLiteral("form1"), 1));
    }
    if (coldRuns > 0) {
        bench::recordFigure("cold_start/form1", form1);
        bench::recordFigure("cold_start/bare", bare);
        std::printf("cold starts: %d of each recorded\n", coldRuns);
    }

    benchmark::RegisterBenchmark("start/form1", startForm1)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("start/bare", startBare)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("decode_form1_pictures", decodeForm1Pictures)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("decode_form1_pictures_clipped", decodeForm1PicturesClipped)->UseRealTime()->Unit(benchmark::kMillisecond);
    return bench::runAndReport(argc, argv, {
        {"Form1 first painted / bare window with a label (warm, in-process)", "start/form1", "start/bare", 1.5, ""},
        {"Form1 first painted / bare window with a label (cold process)", "cold_start/form1", "cold_start/bare", 1.5, ""},
    });
}
