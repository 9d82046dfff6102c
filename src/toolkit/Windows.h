#pragma once
#include <QString>
#include <functional>

namespace toolkit {

class Window;

// The registry of the program's windows: each exists once, loaded when first shown.
using WindowFactory = std::function<Window*()>;
void registerWindow(const QString& name, WindowFactory factory);

// Loads the window if it is not loaded, then shows it modeless and without owner,
// or brings it to the front unchanged when it is shown already.
Window* show(const QString& name);
// Makes it invisible; it stays loaded with its state.
void hide(const QString& name);
// Lets the window's data control write first, then destroys the window; when that leaves
// no window of the program visible, the program ends (endProgram).
// Returns false when the window refused (it stays loaded and shown).
bool unload(const QString& name);

bool isLoaded(const QString& name);
Window* loaded(const QString& name); // nullptr when not loaded

// Ends the program at once, whatever windows are open, running no handler.
void endProgram();
using EndProgramHook = std::function<void()>;
// While a hook is set it runs in place of ending the program. Returns the hook it replaces.
EndProgramHook setEndProgramHook(EndProgramHook hook);

// Unloads every window and forgets the factories (between tests).
void resetWindows();

} // namespace toolkit
