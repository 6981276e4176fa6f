// SPDX-License-Identifier: MIT
#include "portal.h"

#include "gtksettings.h"

#include <QByteArray>
#include <QtGlobal>

#include <dbus/dbus.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

using Clock = std::chrono::steady_clock;

// Asks the desktop portal over a private session bus connection for its appearance settings and
// reduces them to one colour scheme. The connection is authenticated and registered first, then
// one ReadAll fetches three namespaces, and its reply is unpacked into a plain struct before the
// scheme is chosen. The waits on the bus take their length from one deadline, so time spent
// connecting shortens what is left for the reply. No result leaves the choice to the caller.
constexpr char appearance[] = "org.freedesktop.appearance";
constexpr char accessibility[] = "org.gnome.desktop.a11y.interface";
constexpr char gnomeInterface[] = "org.gnome.desktop.interface";

// Never returns zero or less, because libdbus gives a negative timeout a meaning of its own. With
// 2.5 s left it gives 2500; 3 s past the deadline it still gives 1. The upper limit also keeps the
// value within int.
int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<qint64>(left, 1, 60000));
}

// Sends `message` (taken) and waits for its reply until the deadline; null when none came, and
// `timedOut` when that is why.
DBusMessage *call(DBusConnection *connection, DBusMessage *message, Clock::time_point deadline, bool &timedOut)
{
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(connection, message, msLeft(deadline), &error);
    // The error's name has to be read before the error is freed. An error reply from the other
    // side also gives a null reply, but leaves `timedOut` false.
    timedOut = dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY) || dbus_error_has_name(&error, DBUS_ERROR_TIMEOUT);
    dbus_error_free(&error);
    dbus_message_unref(message);
    return reply;
}

// A connection that has authenticated and said Hello by the deadline, or null.
DBusConnection *connect(const QByteArray &address, Clock::time_point deadline)
{
    // A private connection is shared with no other user of libdbus in the process, so it can be
    // closed here. Opening it by address does not register it with the bus, hence the Hello below.
    DBusConnection *connection = dbus_connection_open_private(address.constData(), nullptr);
    if (!connection)
        return nullptr;
    bool isConnected = true;
    // Authentication advances only while the connection is read and written. The loop ends when it
    // is done, when the connection drops or when the deadline passes.
    while (isConnected && !dbus_connection_get_is_authenticated(connection) && Clock::now() < deadline)
        isConnected = dbus_connection_read_write(connection, msLeft(deadline));
    bool timedOut = false;
    DBusMessage *hello = nullptr;
    if (dbus_connection_get_is_authenticated(connection)) {
        DBusMessage *message =
            dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
        // The bus accepts calls to other services only after Hello, so a connection without its
        // reply is of no use and is dropped below.
        hello = call(connection, message, deadline, timedOut);
    }
    if (hello) {
        dbus_message_unref(hello);
        return connection;
    }
    // libdbus requires a private connection to be closed before its last reference is released.
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return nullptr;
}

// The defaults stand for settings the reply lacks or gives with another type. `highContrast` is a
// dbus_bool_t because libdbus writes four bytes for a boolean, more than a C++ bool usually holds.
struct Found {
    dbus_uint32_t colorScheme = 0; // 0 no preference, 1 dark, 2 light
    dbus_bool_t highContrast = false;
    QByteArray gtkTheme; // the GTK 3 theme GNOME gives GTK programs
};

// Walks ReadAll's a{sa{sv}}: namespace, key, value.
Found read(DBusMessage *reply)
{
    Found found;
    // The signature check fixes the outer shape, so the walk can read namespaces and keys as
    // strings without testing each. A reply of another shape gives the defaults.
    DBusMessageIter top, namespaces;
    if (!dbus_message_has_signature(reply, "a{sa{sv}}") || !dbus_message_iter_init(reply, &top))
        return found;
    for (dbus_message_iter_recurse(&top, &namespaces);
         dbus_message_iter_get_arg_type(&namespaces) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&namespaces)) {
        DBusMessageIter entry, keys;
        const char *space = nullptr;
        dbus_message_iter_recurse(&namespaces, &entry);
        dbus_message_iter_get_basic(&entry, &space);
        dbus_message_iter_next(&entry);
        for (dbus_message_iter_recurse(&entry, &keys); dbus_message_iter_get_arg_type(&keys) == DBUS_TYPE_DICT_ENTRY;
             dbus_message_iter_next(&keys)) {
            DBusMessageIter setting, value;
            const char *key = nullptr;
            dbus_message_iter_recurse(&keys, &setting);
            dbus_message_iter_get_basic(&setting, &key);
            dbus_message_iter_next(&setting);
            value = setting;
            // The value sits in a variant, which may itself hold a variant; this unwraps down to
            // the plain value. The copy through `inner` keeps the iterator being read apart from
            // the one being filled.
            while (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_VARIANT) {
                DBusMessageIter inner;
                dbus_message_iter_recurse(&value, &inner);
                value = inner;
            }
            // A variant may hold any type, and get_basic writes whatever is there, so each branch
            // checks the type before giving it a destination.
            const int type = dbus_message_iter_get_arg_type(&value);
            if (std::strcmp(space, appearance) == 0 && std::strcmp(key, "color-scheme") == 0
                && type == DBUS_TYPE_UINT32)
                dbus_message_iter_get_basic(&value, &found.colorScheme);
            else if (std::strcmp(space, accessibility) == 0 && std::strcmp(key, "high-contrast") == 0
                     && type == DBUS_TYPE_BOOLEAN)
                dbus_message_iter_get_basic(&value, &found.highContrast);
            else if (std::strcmp(space, gnomeInterface) == 0 && std::strcmp(key, "gtk-theme") == 0
                     && type == DBUS_TYPE_STRING) {
                const char *theme = nullptr;
                dbus_message_iter_get_basic(&value, &theme);
                // The string belongs to the reply; the QByteArray copies it, so it outlasts the
                // unref in the caller.
                found.gtkTheme = theme;
            }
        }
    }
    return found;
}

} // namespace

namespace Portal {

std::optional<ColorScheme> preference(Clock::time_point deadline)
{
    // The start has pointed Qt at no bus where the session bus does not answer.
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty() || address == "none:")
        return {};
    DBusConnection *connection = connect(address, deadline);
    if (!connection)
        return {};
    DBusMessage *message = dbus_message_new_method_call("org.freedesktop.portal.Desktop",
                                                        "/org/freedesktop/portal/desktop",
                                                        "org.freedesktop.portal.Settings", "ReadAll");
    // Without this the bus would launch a portal that is not running. Now it answers with an error
    // instead, which gives no reply and no line on stderr.
    dbus_message_set_auto_start(message, false);
    const char *spaces[] = {appearance, accessibility, gnomeInterface};
    // libdbus takes the address of a pointer to the first element, so the array needs this extra
    // variable.
    const char **first = spaces;
    dbus_message_append_args(message, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &first, int(std::size(spaces)),
                             DBUS_TYPE_INVALID);
    bool timedOut = false;
    DBusMessage *reply = call(connection, message, deadline, timedOut);
    // The reply holds its own reference and stays readable after the connection is gone.
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    if (timedOut)
        std::fprintf(stderr, "nuvrel: the desktop portal does not answer; taking GTK's settings\n");
    if (!reply)
        return {};
    const Found found = read(reply);
    dbus_message_unref(reply);
    // High contrast outranks the other settings; the colour scheme then only picks its variant, so
    // 1 gives white on black and 0 or 2 black on white.
    if (found.highContrast)
        return found.colorScheme == 1 ? ColorScheme::HighContrastInverse : ColorScheme::HighContrast;
    if (found.colorScheme == 1)
        return ColorScheme::Dark;
    // A dark or high-contrast theme chosen for GTK 3 programs (GNOME Tweaks, older GNOMEs); a light
    // one is also what GNOME's settings hold on desktops that keep theirs elsewhere.
    if (const ColorScheme theme = GtkSettings::schemeOf({found.gtkTheme, false}); theme != ColorScheme::Light)
        return theme;
    // Tested after the theme name, so a stated light preference with the theme "Adwaita-dark"
    // still gives Dark.
    if (found.colorScheme == 2)
        return ColorScheme::Light;
    // No preference is not the same as Light: the caller goes on to GTK's own settings.
    return {};
}

} // namespace Portal
