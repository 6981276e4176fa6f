// SPDX-License-Identifier: MIT
#include "windowsystem.h"

#include "deadline.h"

#include <QByteArray>
#include <QStringBuilder>
#include <QtGlobal>

#include <wayland-client.h>

#include <poll.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

enum class TitleBars { NotThere, Silent, DrawnByShell, LeftToClient };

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

// wl_display_roundtrip, which waits as long as it takes, by the deadline.
bool roundtrip(wl_display *display, Deadline deadline)
{
    bool done = false;
    static const wl_callback_listener listener{markDone};
    wl_callback *callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &listener, &done);
    bool ok = true;
    while (ok && !done) {
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        pollfd readable{wl_display_get_fd(display), POLLIN, 0};
        if ((wl_display_flush(display) < 0 && errno != EAGAIN) || poll(&readable, 1, msLeft(deadline)) <= 0) {
            wl_display_cancel_read(display);
            ok = false;
        } else {
            ok = wl_display_read_events(display) == 0 && wl_display_dispatch_pending(display) >= 0;
        }
    }
    wl_callback_destroy(callback);
    return ok && done;
}

TitleBars titleBars(const QByteArray &name, Deadline deadline)
{
    const QByteArray path = name.startsWith('/') ? name : qgetenv("XDG_RUNTIME_DIR") + '/' + name;
    sockaddr_un address{AF_UNIX, {}};
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    const int fd = connectBy(reinterpret_cast<sockaddr *>(&address), sizeof address, deadline);
    wl_display *display = fd < 0 ? nullptr : wl_display_connect_to_fd(fd);
    if (!display) {
        if (fd >= 0)
            close(fd);
        return fd == -2 ? TitleBars::Silent : TitleBars::NotThere;
    }
    TitleBars titleBars = TitleBars::LeftToClient;
    static const wl_registry_listener listener{announceGlobal, removeGlobal};
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &titleBars);
    if (!roundtrip(display, deadline))
        titleBars = msLeft(deadline) == 0 ? TitleBars::Silent : TitleBars::NotThere;
    wl_registry_destroy(registry);
    wl_display_disconnect(display); // closes fd
    return titleBars;
}

} // namespace

WindowSystem::Platform WindowSystem::choose(Deadline deadline)
{
    // The user's choice stands.
    if (const QByteArray platform = qgetenv("QT_QPA_PLATFORM"); !platform.isEmpty())
        return platform.startsWith("wayland") ? Platform::Wayland : Platform::Other;
    // Qt 6.4 tries Wayland first in a Wayland session.
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    if (wayland.isEmpty() && qEnvironmentVariableIsEmpty("WAYLAND_SOCKET") && qgetenv("XDG_SESSION_TYPE") != "wayland")
        return Platform::Other;
    // Without XWayland there is nothing to choose from; a socket handed down by the parent
    // serves one connection only: Qt's.
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return Platform::Wayland;
    const QByteArray name = wayland.isEmpty() ? QByteArray("wayland-0") : wayland;
    switch (titleBars(name, deadline)) {
    case TitleBars::DrawnByShell:
        return Platform::Wayland;
    case TitleBars::LeftToClient:
        // Where the shell leaves title bars to the client, Qt 6.4 draws its own: a maximize box
        // whatever the window's flags, and the title in the face fontconfig gives "Sans Serif"
        // for Japanese, a monospace one where VL Gothic is installed. On XWayland the shell
        // draws the bar and honours the flags, at the cost of sharpness where it scales X
        // windows up.
        break;
    case TitleBars::NotThere:
        break;
    case TitleBars::Silent:
        // Qt would wait for a compositor that takes connections and never answers, and would
        // not fall back to X11.
        std::fprintf(stderr, "nuvrel: the Wayland compositor \"%s\" does not answer; starting on X display \"%s\"\n",
                     name.constData(), qgetenv("DISPLAY").constData());
        std::fflush(stderr);
        break;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    return Platform::Other;
}
