// SPDX-License-Identifier: MIT
#include "windowsystem.h"

#include <wayland-client.h>

#include <poll.h>

#include <cerrno>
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

void markDone(void *data, wl_callback *, uint32_t)
{
    *static_cast<bool *>(data) = true;
}

// A compositor has this long to answer; one that does not is left to Qt, which says so in turn.
constexpr int answerTimeoutMs = 3000;

// wl_display_roundtrip, which waits as long as it takes, with a bound.
bool roundtrip(wl_display *display)
{
    bool done = false;
    static const wl_callback_listener listener{markDone};
    wl_callback *callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &listener, &done);
    bool ok = true;
    while (ok && !done) {
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            ok = false;
            break;
        }
        pollfd readable{wl_display_get_fd(display), POLLIN, 0};
        if (poll(&readable, 1, answerTimeoutMs) <= 0) {
            wl_display_cancel_read(display);
            ok = false;
            break;
        }
        ok = wl_display_read_events(display) == 0 && wl_display_dispatch_pending(display) >= 0;
    }
    wl_callback_destroy(callback);
    return ok && done;
}

TitleBars waylandTitleBars()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return TitleBars::Unknown;
    TitleBars titleBars = TitleBars::LeftToClient;
    static const wl_registry_listener listener{announceGlobal, removeGlobal};
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &titleBars);
    if (!roundtrip(display))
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
