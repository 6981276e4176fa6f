// SPDX-License-Identifier: MIT
#include "x11probe.h"

#include <QStringBuilder>

#include <xcb/xcb.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

// Finds out why a connection to an X display fails and words it as the end of a message. The first
// function speaks to the socket itself, with connecting and waiting drawing on one deadline. The
// second connects through libxcb and turns to the first for failures other than a bad screen. An
// empty result from the first means a server sent something back, which the second words as a
// refusal.
QByteArray whyX11Fails(const QByteArray &display, Deadline deadline, bool mayLookUp)
{
    char *hostName = nullptr;
    int number = 0, screen = 0;
    if (!xcb_parse_display(display.constData(), &hostName, &number, &screen))
        return "not a display name";
    const QByteArray host = hostName;
    std::free(hostName);
    sockaddr_storage address{};
    socklen_t size = sizeof(sockaddr_un);
    addrinfo hints{}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = mayLookUp ? 0 : AI_NUMERICHOST;
    if (host.isEmpty() || host == "unix") {
        auto *local = reinterpret_cast<sockaddr_un *>(&address);
        local->sun_family = AF_UNIX;
        std::snprintf(local->sun_path, sizeof local->sun_path, "/tmp/.X11-unix/X%d", number);
    } else if (getaddrinfo(host.constData(), QByteArray::number(6000 + number).constData(), &hints, &found) == 0) {
        std::memcpy(&address, found->ai_addr, found->ai_addrlen);
        size = found->ai_addrlen;
        freeaddrinfo(found);
    } else {
        return mayLookUp ? "no host \""_ba + host + "\" is known" : "it does not answer"_ba;
    }
    const int fd = connectBy(reinterpret_cast<sockaddr *>(&address), size, deadline);
    if (fd < 0)
        return fd == -1 ? "no X server there" : "it does not answer";
    // The setup a client opens with, without authorization: any server answers it at once, if
    // only to refuse it.
    const char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    send(fd, setup, sizeof setup, MSG_NOSIGNAL);
    char reply;
    pollfd readable{fd, POLLIN, 0};
    const bool answered = poll(&readable, 1, msLeft(deadline)) == 1 && recv(fd, &reply, 1, 0) == 1;
    // With no byte read, nonzero revents means poll woke for an end of stream or an error; zero
    // means the wait ran out.
    const bool closed = !answered && readable.revents;
    close(fd);
    return answered ? QByteArray() : closed ? "the X server closed the connection"_ba : "it does not answer"_ba;
}

QByteArray whyNoX11Display(const QByteArray &display, Deadline deadline)
{
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(display.constData(), &screen);
    const int error = xcb_connection_has_error(connection);
    // xcb_connect returns an object even on failure, so it is released on either path, once its
    // error has been read.
    xcb_disconnect(connection);
    if (error == 0)
        return "it answers, but Qt could not start there";
    if (error == XCB_CONN_CLOSED_INVALID_SCREEN)
        return "no such screen";
    // The server that refuses says why, and libxcb writes that to stderr.
    const QByteArray why = whyX11Fails(display, deadline, true);
    return why.isEmpty() ? "the X server refused the connection"_ba : why;
}
