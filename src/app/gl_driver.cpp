#include "app/gl_driver.h"

#include <dlfcn.h>

#include <initializer_list>

namespace app {

void keep_gl_driver_loaded() {
    // Only a driver that is already loaded is touched; otherwise nothing happens.
    for (const char* driver : {"swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(driver, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace app
