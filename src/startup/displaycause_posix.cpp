// SPDX-License-Identifier: MIT
#include "displaycause.h"

#include <QStringBuilder>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Whether anything takes connections at a local socket, or at a host and port.
bool takesConnections(const char *path, const char *host = nullptr, int port = 0)
{
    if (!host) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The structure starts zeroed and its last byte is never written, so the path stays
        // terminated even when it is cut short.
        std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool taken = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0)
            close(fd);
        return taken;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // A host that cannot be looked up counts as taking no connections. Of the addresses found,
    // only the first is tried.
    if (getaddrinfo(host, QByteArray::number(port).constData(), &hints, &found) != 0)
        return false;
    const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool taken = fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) == 0;
    if (fd >= 0)
        close(fd);
    freeaddrinfo(found);
    return taken;
}

} // namespace

// Takes libxcb's own error first; where that does not settle the cause, a plain connection to the
// display's socket tells a server that turned us away from one that is not running.
QByteArray whyNoX11Display(const QByteArray &display)
{
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(display.constData(), &screen);
    const int error = xcb_connection_has_error(connection);
    // xcb_connect() returns an object even when it fails, so it is released in either case, after
    // its error has been read.
    xcb_disconnect(connection);
    if (error == 0)
        return "it answers, but Qt could not start there";
    if (error == XCB_CONN_CLOSED_PARSE_ERR)
        return "not a display name";
    if (error == XCB_CONN_CLOSED_INVALID_SCREEN)
        return "no such screen";
    char *host = nullptr;
    int number = 0;
    xcb_parse_display(display.constData(), &host, &number, nullptr);
    // No host, an empty one or "unix" means the local socket: ":1" leads to /tmp/.X11-unix/X1,
    // while "box:1" leads to TCP port 6001 on box.
    const bool local = !host || !*host || std::strcmp(host, "unix") == 0;
    const QByteArray socket = "/tmp/.X11-unix/X"_ba + QByteArray::number(number);
    const bool taken = takesConnections(socket.constData(), local ? nullptr : host, 6000 + number);
    // xcb_parse_display() allocated the host, which takesConnections() still needed above; free()
    // accepts null.
    std::free(host);
    // A server that refuses says why, and libxcb writes that to stderr.
    return taken ? "the X server refused or closed the connection" : "no X server there";
}

QByteArray whyNoWaylandDisplay(const QByteArray &display)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!display.startsWith('/') && runtime.isEmpty())
        return "XDG_RUNTIME_DIR is not set";
    // A name that is no absolute path is looked up in the runtime directory: "wayland-0" under
    // /run/user/1000 becomes /run/user/1000/wayland-0.
    const QByteArray path = display.startsWith('/') ? display : runtime + "/"_ba + display;
    return takesConnections(path.constData()) ? "the compositor closed the connection" : "no compositor there";
}
