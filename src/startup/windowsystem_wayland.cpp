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

void WindowSystem::choose()
{
    // The user's choice stands; without XWayland there is nothing to choose from.
    if (isSet("QT_QPA_PLATFORM") || !isSet("DISPLAY"))
        return;
    // A socket handed down by the parent serves one connection only: Qt's.
    if (isSet("WAYLAND_SOCKET"))
        return;
    const char *sessionType = std::getenv("XDG_SESSION_TYPE");
    if (!isSet("WAYLAND_DISPLAY") && !(sessionType && std::strcmp(sessionType, "wayland") == 0))
        return;
    // Where the shell leaves title bars to the client, Qt 6.4 draws its own: a maximize box
    // whatever the window's flags, and the title in the face fontconfig gives "Sans Serif"
    // for Japanese, a monospace one where VL Gothic is installed. On XWayland the shell draws
    // the bar and honours the flags, at the cost of sharpness where it scales X windows up.
    if (waylandTitleBars() == TitleBars::LeftToClient)
        setenv("QT_QPA_PLATFORM", "xcb", 1);
}
