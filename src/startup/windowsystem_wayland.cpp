// SPDX-License-Identifier: MIT
#include "windowsystem.h"

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

namespace {

enum class TitleBars { Unknown, DrawnByShell, LeftToClient };

void announceGlobal(void *data, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    // How a client asks the shell to draw its title bar.
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
        *static_cast<TitleBars *>(data) = TitleBars::DrawnByShell;
}

void removeGlobal(void *, wl_registry *, uint32_t) {}

TitleBars waylandTitleBars()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return TitleBars::Unknown;
    TitleBars titleBars = TitleBars::LeftToClient;
    static const wl_registry_listener listener{announceGlobal, removeGlobal};
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &titleBars);
    if (wl_display_roundtrip(display) < 0)
        titleBars = TitleBars::Unknown;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return titleBars;
}

bool isSet(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value;
}

} // namespace

WindowSystem::Platform WindowSystem::choose()
{
    // The user's choice stands.
    if (const char *platform = std::getenv("QT_QPA_PLATFORM"); platform && *platform)
        return std::strncmp(platform, "wayland", 7) == 0 ? Platform::Wayland : Platform::Other;
    // Qt 6.4 tries Wayland first in a Wayland session.
    const char *sessionType = std::getenv("XDG_SESSION_TYPE");
    if (!isSet("WAYLAND_DISPLAY") && !isSet("WAYLAND_SOCKET") && !(sessionType && std::strcmp(sessionType, "wayland") == 0))
        return Platform::Other;
    // Without XWayland there is nothing to choose from; a socket handed down by the parent
    // serves one connection only: Qt's.
    if (!isSet("DISPLAY") || isSet("WAYLAND_SOCKET"))
        return Platform::Wayland;
    switch (waylandTitleBars()) {
    case TitleBars::DrawnByShell:
        return Platform::Wayland;
    case TitleBars::LeftToClient:
        // Where the shell leaves title bars to the client, Qt 6.4 draws its own: a maximize box
        // whatever the window's flags, and the title in the face fontconfig gives "Sans Serif"
        // for Japanese, a monospace one where VL Gothic is installed. On XWayland the shell
        // draws the bar and honours the flags, at the cost of sharpness where it scales X
        // windows up.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        return Platform::Other;
    case TitleBars::Unknown:
        // No compositor answers, and Qt falls back to X11.
        break;
    }
    return Platform::Other;
}
