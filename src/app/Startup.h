#pragma once

namespace app {

// Reads the teacher account setting, shows Form1 and runs the event loop.
int run(int argc, char** argv);

} // namespace app
