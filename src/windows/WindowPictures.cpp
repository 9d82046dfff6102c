#include "WindowPictures.h"

namespace windows {

void applyWindowPictures(toolkit::Window*) {}

} // namespace windows
