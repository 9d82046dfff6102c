#pragma once

namespace toolkit {
class Window;
}

namespace windows {

// Gives a window and its buttons the pictures of their places.
void applyWindowPictures(toolkit::Window* window);

} // namespace windows
