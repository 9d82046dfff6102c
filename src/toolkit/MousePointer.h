#pragma once

namespace toolkit {

enum class Pointer { Default, Hourglass };

// One shape for every window of the program, until set again.
void setMousePointer(Pointer shape);
Pointer mousePointer();

} // namespace toolkit
