#include "Windows.h"

#include "Window.h"

#include <QGuiApplication>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace toolkit {

namespace {
struct Registry {
    QMap<QString, WindowFactory> factories;
    QMap<QString, QPointer<Window>> windows;
    EndProgramHook endHook;
    bool quitCheckPending = false;
};

Registry& reg()
{
    static Registry r;
    return r;
}

// When a handler leaves no window of the program visible, the program ends.
void scheduleQuitCheck()
{
    Registry& r = reg();
    if (r.quitCheckPending)
        return;
    r.quitCheckPending = true;
    QTimer::singleShot(0, [] {
        Registry& r = reg();
        r.quitCheckPending = false;
        for (const auto& w : r.windows)
            if (w && w->isVisible())
                return;
        if (QGuiApplication::quitOnLastWindowClosed())
            QCoreApplication::quit();
    });
}
} // namespace

void registerWindow(const QString& name, WindowFactory factory) { reg().factories[name] = std::move(factory); }

Window* loaded(const QString& name)
{
    auto it = reg().windows.find(name);
    return it == reg().windows.end() ? nullptr : it->data();
}

bool isLoaded(const QString& name) { return loaded(name) != nullptr; }

Window* show(const QString& name)
{
    Registry& r = reg();
    Window* w = loaded(name);
    if (!w) {
        auto f = r.factories.find(name);
        if (f == r.factories.end())
            return nullptr;
        w = (*f)();
        r.windows[name] = w;
    }
    if (w->isVisible()) {
        if (w->isMinimized())
            w->showNormal();
        w->raise();
        w->activateWindow();
        return w;
    }
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void hide(const QString& name)
{
    if (Window* w = loaded(name)) {
        w->hide();
        scheduleQuitCheck();
    }
}

bool unload(const QString& name)
{
    Window* w = loaded(name);
    if (!w)
        return true;
    if (!w->queryUnload())
        return false;
    reg().windows.remove(name);
    w->hide();
    // The unload may be asked from one of the window's own handlers.
    w->deleteLater();
    scheduleQuitCheck();
    return true;
}

void setEndProgramHook(EndProgramHook hook) { reg().endHook = std::move(hook); }

void endProgram()
{
    if (reg().endHook) {
        reg().endHook();
        return;
    }
    std::fflush(nullptr);
    std::_Exit(0);
}

void resetWindows()
{
    Registry& r = reg();
    const auto windows = r.windows;
    r.windows.clear();
    for (const auto& w : windows)
        delete w.data();
    r.factories.clear();
}

} // namespace toolkit
