// SPDX-License-Identifier: MIT
#include "windowsystem.h"

#include <QByteArray>
#include <QStringBuilder>
#include <QtGlobal>

#include <wayland-client.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

using Deadline = std::chrono::steady_clock::time_point;

enum class TitleBars { NotThere, Silent, DrawnByShell, LeftToClient };

int msLeft(Deadline deadline)
{
    using namespace std::chrono;
    return int(std::max<milliseconds::rep>(0, duration_cast<milliseconds>(deadline - steady_clock::now()).count()));
}

// The compositor's socket, connected by the deadline: -1 where none is there, -2 where its queue
// stays full, as for a compositor that stopped; libwayland's blocking connect() would wait.
int connectBy(const QByteArray &path, Deadline deadline)
{
    sockaddr_un address{AF_UNIX, {}};
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    while (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (errno != EAGAIN || msLeft(deadline) == 0) {
            const int why = errno == EAGAIN ? -2 : -1;
            close(fd);
            return why;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fd;
}

// Asks the compositor which globals it has, with wl_display_roundtrip's request, by the deadline.
TitleBars titleBars(const QByteArray &name, Deadline deadline)
{
    const int fd = connectBy(name.startsWith('/') ? name : qgetenv("XDG_RUNTIME_DIR") + '/' + name, deadline);
    wl_display *display = fd < 0 ? nullptr : wl_display_connect_to_fd(fd);
    if (!display) {
        if (fd >= 0)
            close(fd);
        return fd == -2 ? TitleBars::Silent : TitleBars::NotThere;
    }
    TitleBars titleBars = TitleBars::LeftToClient;
    static const wl_registry_listener announced{
        [](void *data, wl_registry *, uint32_t, const char *interface, uint32_t) {
            // How a client asks the shell to draw its title bar.
            if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
                *static_cast<TitleBars *>(data) = TitleBars::DrawnByShell;
        },
        [](void *, wl_registry *, uint32_t) {}};
    static const wl_callback_listener synced{[](void *data, wl_callback *, uint32_t) { *static_cast<bool *>(data) = true; }};
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &announced, &titleBars);
    bool done = false;
    wl_callback *callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &synced, &done);
    bool ok = true;
    while (ok && !done) {
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        pollfd readable{fd, POLLIN, 0};
        ok = wl_display_flush(display) >= 0 && poll(&readable, 1, msLeft(deadline)) == 1;
        if (!ok)
            wl_display_cancel_read(display);
        else
            ok = wl_display_read_events(display) == 0 && wl_display_dispatch_pending(display) >= 0;
    }
    wl_callback_destroy(callback);
    wl_registry_destroy(registry);
    wl_display_disconnect(display); // closes fd
    return done ? titleBars : msLeft(deadline) == 0 ? TitleBars::Silent : TitleBars::NotThere;
}

} // namespace

void WindowSystem::choose(std::chrono::steady_clock::time_point deadline)
{
    // The user's choice stands.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    // Qt 6.4 tries Wayland first in a Wayland session. Without XWayland there is nothing to
    // choose from; a socket handed down by the parent serves one connection only: Qt's.
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    if ((wayland.isEmpty() && qgetenv("XDG_SESSION_TYPE") != "wayland") || qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return;
    const QByteArray name = wayland.isEmpty() ? QByteArray("wayland-0") : wayland;
    switch (titleBars(name, deadline)) {
    case TitleBars::DrawnByShell:
        return;
    case TitleBars::LeftToClient:
        // Where the shell leaves title bars to the client, Qt 6.4 draws its own: a maximize box
        // whatever the window's flags, and the title in the face fontconfig gives "Sans Serif"
        // for Japanese, a monospace one where VL Gothic is installed. On XWayland the shell
        // draws the bar and honours the flags, at the cost of sharpness where it scales X
        // windows up.
    case TitleBars::NotThere:
        break;
    case TitleBars::Silent:
        // Qt would wait for it, and would not fall back to X11.
        std::fprintf(stderr, "nuvrel: the Wayland compositor \"%s\" does not answer; starting on X display \"%s\"\n",
                     name.constData(), qgetenv("DISPLAY").constData());
        break;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
}
