#include "Windows.h"

#include "Window.h"

#include <QMap>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace toolkit {

namespace {
struct Registry {
    QMap<QString, WindowFactory> factories;
    QMap<QString, QPointer<Window>> windows;
    EndProgramHook endHook;
};

Registry& reg()
{
    static Registry r;
    return r;
}

// The user closed a window: when none of the program's windows is left visible, the program ends.
// Hiding a window never ends it: a handler that hides one window usually shows another next,
// and loading that one may run an event loop (a message box) before it becomes visible.
void endIfNoneVisible()
{
    for (const auto& w : reg().windows)
        if (w && w->isVisible())
            return;
    endProgram();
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
    endIfNoneVisible();
    return true;
}

EndProgramHook setEndProgramHook(EndProgramHook hook) { return std::exchange(reg().endHook, std::move(hook)); }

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
