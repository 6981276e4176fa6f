// SPDX-License-Identifier: MIT
#include "environment.h"

#include "buses.h"
#include "windowsystem.h"

#include <cstring>

namespace {

// The X display Qt connects to: its -display option, else DISPLAY.
QByteArray x11Display(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-display") == 0 || std::strcmp(argv[i], "--display") == 0)
            return argv[i + 1];
    }
    return qgetenv("DISPLAY");
}

} // namespace

StartEnvironment settleEnvironment(int argc, char **argv)
{
    // Fontconfig warns about a malformed LANG unless told the language it matches for; the
    // window's writing system is Japanese anyway.
    if (qEnvironmentVariableIsEmpty("FC_LANG"))
        qputenv("FC_LANG", "ja");
    forgoBadScaleFactor();
    forgoSilentBuses();
    const bool isWayland = WindowSystem::choose() == WindowSystem::Platform::Wayland;
    return {isWayland, {x11Display(argc, argv), qgetenv("WAYLAND_DISPLAY")}};
}
