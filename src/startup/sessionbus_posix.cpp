// SPDX-License-Identifier: MIT
#include "sessionbus.h"

#include <QByteArray>
#include <QtGlobal>

#include <dbus/dbus.h>

#include <chrono>
#include <cstdio>

namespace {

// A session bus is on this machine; one that takes longer than this to greet us is stuck.
constexpr auto answerTimeout = std::chrono::seconds(3);

// Whether the bus at `address` completes the greeting (authentication) in time. An address that
// cannot be reached at all fails at once in Qt too, and is left to it.
bool answers(const QByteArray &address)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *connection = dbus_connection_open_private(address.constData(), &error);
    dbus_error_free(&error);
    if (!connection)
        return true;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + answerTimeout;
    bool isConnected = true;
    while (isConnected && !dbus_connection_get_is_authenticated(connection)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        isConnected = dbus_connection_read_write(connection, int(left.count()));
    }
    const bool greeted = !isConnected || dbus_connection_get_is_authenticated(connection);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return greeted;
}

} // namespace

void forgoSilentSessionBus()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty() || answers(address))
        return;
    std::fprintf(stderr, "nuvrel: the session bus \"%s\" does not answer; starting without it\n", address.constData());
    // An address of a kind libdbus does not know: every connection fails at once. Unset, it would
    // start a bus of its own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "none:");
    // GTK, under its platform theme, would look for the accessibility bus all the same (and leak
    // what it allocated for it).
    qputenv("NO_AT_BRIDGE", "1");
}
