// SPDX-License-Identifier: MIT
#include "warmup.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <string>

namespace {

bool hasClientExtension(const std::string &name)
{
    const char *extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    return extensions && (' ' + std::string(extensions) + ' ').find(' ' + name + ' ') != std::string::npos;
}

void loadDriver()
{
    // A display without a window system loads the same driver as Qt's Wayland one; Mesa then
    // shares it with the display Qt opens. Never terminated: that would unload the driver again.
    if (!hasClientExtension("EGL_MESA_platform_surfaceless"))
        return;
    const EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY)
        eglInitialize(display, nullptr, nullptr);
}

} // namespace

Warmup Warmup::graphics()
{
    return Warmup(&loadDriver);
}
