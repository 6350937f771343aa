#pragma once
// Keeps the software GL driver loaded until the process ends. Mesa unloads it at exit, and a
// leak checker can then no longer say that the few blocks the driver never frees are its own.

namespace app {

void keep_gl_driver_loaded();

}  // namespace app
