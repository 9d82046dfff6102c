#pragma once

class QString;

namespace toolkit {
class Window;
}

namespace windows {

// Gives a window and its buttons the pictures of their places, and Form1 the application icon.
// Call at the end of the window's constructor, once its buttons exist.
void applyWindowPictures(toolkit::Window* window);

// Starts decoding, in the background, the pictures that the named window will show.
void prefetchWindowPictures(const QString& window);

} // namespace windows
