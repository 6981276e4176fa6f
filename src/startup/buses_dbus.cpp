// SPDX-License-Identifier: MIT
#include "buses.h"

#include "deadline.h"

#include <QByteArray>
#include <QtGlobal>

#include <dbus/dbus.h>

#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

enum class Answer { Answers, NotThere, Closed, Silent, Unknown };

// Whether a socket of the address entry takes a connection by the deadline: libdbus connects
// with a blocking connect(). A host given by name is left to libdbus and Qt: its look-up has no bound.
Answer reach(DBusAddressEntry *entry, Deadline deadline)
{
    const char *method = dbus_address_entry_get_method(entry);
    const char *path = dbus_address_entry_get_value(entry, "path");
    const char *abstract = dbus_address_entry_get_value(entry, "abstract");
    const char *host = dbus_address_entry_get_value(entry, "host");
    const char *port = dbus_address_entry_get_value(entry, "port");
    sockaddr_storage address{};
    socklen_t size = sizeof(sockaddr_un);
    addrinfo hints{}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    if (std::strcmp(method, "unix") == 0 && (path || abstract)) {
        auto *local = reinterpret_cast<sockaddr_un *>(&address);
        local->sun_family = AF_UNIX;
        // An abstract name begins with a zero byte.
        std::strncpy(local->sun_path + (path ? 0 : 1), path ? path : abstract, sizeof local->sun_path - 2);
        if (abstract)
            size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::strlen(abstract));
    } else if (std::strcmp(method, "tcp") == 0 && host && port && getaddrinfo(host, port, &hints, &found) == 0) {
        std::memcpy(&address, found->ai_addr, found->ai_addrlen);
        size = found->ai_addrlen;
        freeaddrinfo(found);
    } else {
        return Answer::Unknown;
    }
    const int fd = connectBy(reinterpret_cast<sockaddr *>(&address), size, deadline);
    if (fd >= 0)
        close(fd);
    return fd >= 0 ? Answer::Answers : fd == -1 ? Answer::NotThere : Answer::Silent;
}

// One call on `connection`, waited for until `deadline`; null when no answer came.
DBusMessage *call(DBusConnection *connection, const char *destination, const char *path, const char *interface,
                  const char *method, Deadline deadline, const char *argument = nullptr)
{
    DBusMessage *message = dbus_message_new_method_call(destination, path, interface, method);
    if (argument)
        dbus_message_append_args(message, DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(connection, message, qMax(1, msLeft(deadline)), nullptr);
    dbus_message_unref(message);
    return reply;
}

class Bus
{
public:
    Bus(const QByteArray &address, Deadline deadline)
        : m_deadline(deadline)
    {
        DBusAddressEntry **entries = nullptr;
        int count = 0;
        if (!dbus_parse_address(address.constData(), &entries, &count, nullptr))
            return; // libdbus says why when Qt connects
        for (int i = 0; i < count && m_answer != Answer::Answers; ++i)
            m_answer = reach(entries[i], deadline);
        dbus_address_entries_free(entries);
        if (m_answer != Answer::Answers)
            return;
        m_connection = dbus_connection_open_private(address.constData(), nullptr);
        m_answer = m_connection ? greet() : Answer::NotThere;
    }
    ~Bus()
    {
        if (m_connection) {
            dbus_connection_close(m_connection);
            dbus_connection_unref(m_connection);
        }
    }
    Bus(const Bus &) = delete;
    Bus &operator=(const Bus &) = delete;

    Answer answer() const { return m_answer; }

    // The accessibility bus's address, as its launcher gives it: empty where no launcher runs,
    // null where it does not answer.
    QByteArray accessibilityAddress() const
    {
        DBusMessage *owned = call(m_connection, DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                  "NameHasOwner", m_deadline, "org.a11y.Bus");
        dbus_bool_t hasOwner = false;
        if (owned) {
            dbus_message_get_args(owned, nullptr, DBUS_TYPE_BOOLEAN, &hasOwner, DBUS_TYPE_INVALID);
            dbus_message_unref(owned);
        }
        if (!hasOwner)
            return "";
        DBusMessage *reply = call(m_connection, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", m_deadline);
        const char *address = nullptr;
        QByteArray found;
        if (reply && dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID))
            found = address;
        if (reply)
            dbus_message_unref(reply);
        return found;
    }

private:
    // Authenticates, and takes the Hello every client sends first.
    Answer greet()
    {
        bool isConnected = true;
        while (isConnected && !dbus_connection_get_is_authenticated(m_connection) && msLeft(m_deadline) > 0)
            isConnected = dbus_connection_read_write(m_connection, msLeft(m_deadline));
        if (!dbus_connection_get_is_authenticated(m_connection))
            return isConnected ? Answer::Silent : Answer::Closed;
        if (DBusMessage *hello = call(m_connection, DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello",
                                      m_deadline)) {
            dbus_message_unref(hello);
            return Answer::Answers;
        }
        return dbus_connection_get_is_connected(m_connection) ? Answer::Silent : Answer::Closed;
    }

    const Deadline m_deadline;
    DBusConnection *m_connection = nullptr;
    Answer m_answer = Answer::Unknown;
};

void forgo(const char *bus, const QByteArray &address, Answer answer, const char *variable)
{
    const char *said = answer == Answer::NotThere ? "is not there"
        : answer == Answer::Closed                ? "closed the connection"
                                                  : "does not answer";
    std::fprintf(stderr, "nuvrel: the %s \"%s\" %s; starting without it\n", bus, address.constData(), said);
    std::fflush(stderr);
    // An address of a kind libdbus does not know: every connection to it fails at once. Unset,
    // the session bus's would make libdbus start a bus of its own.
    qputenv(variable, "none:");
    // GTK, under its platform theme, would look for the accessibility bus all the same.
    qputenv("NO_AT_BRIDGE", "1");
}

} // namespace

void forgoSilentBuses(Deadline deadline)
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty() || address == "none:")
        return;
    const Bus session(address, deadline);
    if (session.answer() != Answer::Answers && session.answer() != Answer::Unknown) {
        forgo("session bus", address, session.answer(), "DBUS_SESSION_BUS_ADDRESS");
        return;
    }
    // Qt takes the accessibility bus from here before it asks the session bus or the root window.
    QByteArray accessibility = qgetenv("AT_SPI_BUS_ADDRESS");
    if (accessibility.isEmpty() && session.answer() == Answer::Answers)
        accessibility = session.accessibilityAddress();
    if (accessibility.isNull()) {
        std::fprintf(stderr, "nuvrel: the accessibility bus's launcher does not answer; starting without it\n");
        qputenv("AT_SPI_BUS_ADDRESS", "none:");
        qputenv("NO_AT_BRIDGE", "1");
    } else if (!accessibility.isEmpty() && accessibility != "none:") {
        if (const Bus bus(accessibility, deadline); bus.answer() != Answer::Answers && bus.answer() != Answer::Unknown)
            forgo("accessibility bus", accessibility, bus.answer(), "AT_SPI_BUS_ADDRESS");
    }
}
