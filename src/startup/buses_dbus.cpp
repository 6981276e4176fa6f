// SPDX-License-Identifier: MIT
#include "buses.h"

#include <QByteArray>
#include <QtGlobal>

#include <dbus/dbus.h>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// A bus is on this machine: one that lets a call wait this long is stuck.
constexpr auto answerTimeout = std::chrono::seconds(3);
using Clock = std::chrono::steady_clock;

enum class Answer { Answers, NotThere, Closed, Silent };

int msLeft(Clock::time_point deadline)
{
    return int(qMax<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
}

// One call on `connection`, waited for until `deadline`; null when none came.
DBusMessage *call(DBusConnection *connection, const char *destination, const char *path, const char *interface,
                  const char *method, Clock::time_point deadline, const char *argument = nullptr)
{
    DBusMessage *message = dbus_message_new_method_call(destination, path, interface, method);
    if (argument)
        dbus_message_append_args(message, DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(connection, message, qMax(1, msLeft(deadline)), &error);
    dbus_error_free(&error);
    dbus_message_unref(message);
    return reply;
}

// A connection that greets (authenticates) and takes the Hello every client sends first, by the deadline.
Answer greet(DBusConnection *connection, Clock::time_point deadline)
{
    bool isConnected = true;
    while (isConnected && !dbus_connection_get_is_authenticated(connection) && msLeft(deadline) > 0)
        isConnected = dbus_connection_read_write(connection, msLeft(deadline));
    if (!dbus_connection_get_is_authenticated(connection))
        return isConnected ? Answer::Silent : Answer::Closed;
    DBusMessage *hello = call(connection, DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello", deadline);
    if (hello) {
        dbus_message_unref(hello);
        return Answer::Answers;
    }
    return dbus_connection_get_is_connected(connection) ? Answer::Silent : Answer::Closed;
}

bool isFull(const sockaddr_un &address, socklen_t size)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const bool full = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), size) != 0 && errno == EAGAIN;
    if (fd >= 0)
        close(fd);
    return full;
}

// Whether a TCP connection to a host given in numbers is taken by the deadline; a name is left to
// libdbus, which looks it up.
bool tcpConnects(const char *host, const char *port, Clock::time_point deadline)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, port, &hints, &found) != 0)
        return true;
    const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    bool connects = fd < 0 || ::connect(fd, found->ai_addr, found->ai_addrlen) == 0 || errno != EINPROGRESS;
    freeaddrinfo(found);
    pollfd connected{fd, POLLOUT, 0};
    connects = connects || poll(&connected, 1, msLeft(deadline)) != 0;
    if (fd >= 0)
        close(fd);
    return connects;
}

// Whether each socket of `address` has room for one more connection by the deadline. libdbus
// connects with a blocking connect(), which waits as long as a local socket's queue of
// connections stays full, or a TCP listener takes none; a connect that does not wait says so.
bool hasRoom(const QByteArray &address, Clock::time_point deadline)
{
    DBusAddressEntry **entries = nullptr;
    int count = 0;
    if (!dbus_parse_address(address.constData(), &entries, &count, nullptr))
        return true; // libdbus says why
    bool hasRoom = true;
    for (int i = 0; hasRoom && i < count; ++i) {
        const char *path = dbus_address_entry_get_value(entries[i], "path");
        const char *abstract = dbus_address_entry_get_value(entries[i], "abstract");
        const char *name = path ? path : abstract;
        const char *host = dbus_address_entry_get_value(entries[i], "host");
        const char *port = dbus_address_entry_get_value(entries[i], "port");
        if (std::strcmp(dbus_address_entry_get_method(entries[i]), "tcp") == 0 && host && port) {
            hasRoom = tcpConnects(host, port, deadline);
            continue;
        }
        sockaddr_un socketAddress{};
        socketAddress.sun_family = AF_UNIX;
        if (std::strcmp(dbus_address_entry_get_method(entries[i]), "unix") != 0 || !name
            || std::strlen(name) + 2 > sizeof socketAddress.sun_path)
            continue;
        // An abstract name begins with a zero byte and has no end of its own.
        std::strcpy(socketAddress.sun_path + (path ? 0 : 1), name);
        const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + std::strlen(name) + 1);
        while (hasRoom && isFull(socketAddress, size)) {
            hasRoom = Clock::now() < deadline;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    dbus_address_entries_free(entries);
    return hasRoom;
}

class Bus
{
public:
    explicit Bus(const QByteArray &address)
        : m_deadline(Clock::now() + answerTimeout)
    {
        if (!hasRoom(address, m_deadline)) {
            m_answer = Answer::Silent;
            return;
        }
        DBusError error;
        dbus_error_init(&error);
        m_connection = dbus_connection_open_private(address.constData(), &error);
        dbus_error_free(&error);
        m_answer = m_connection ? greet(m_connection, m_deadline) : Answer::NotThere;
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

    // The accessibility bus's address, as its launcher gives it; empty where no launcher runs, and
    // `answer` Silent where it does not answer.
    QByteArray accessibilityAddress(Answer &answer) const
    {
        answer = Answer::Answers;
        DBusMessage *owned = call(m_connection, DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                  "NameHasOwner", m_deadline, "org.a11y.Bus");
        dbus_bool_t hasOwner = false;
        if (owned) {
            dbus_message_get_args(owned, nullptr, DBUS_TYPE_BOOLEAN, &hasOwner, DBUS_TYPE_INVALID);
            dbus_message_unref(owned);
        }
        if (!hasOwner)
            return {};
        // The launcher's own bound: a new one, as the bus it asks is a different one.
        DBusMessage *reply = call(m_connection, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                  Clock::now() + answerTimeout);
        const char *address = nullptr;
        if (!reply || !dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID)) {
            answer = Answer::Silent;
            address = nullptr;
        }
        const QByteArray found(address);
        if (reply)
            dbus_message_unref(reply);
        return found;
    }

private:
    Clock::time_point m_deadline;
    DBusConnection *m_connection = nullptr;
    Answer m_answer = Answer::NotThere;
};

const char *said(Answer answer)
{
    switch (answer) {
    case Answer::NotThere:
        return "is not there";
    case Answer::Closed:
        return "closed the connection";
    case Answer::Silent:
    case Answer::Answers:
        break;
    }
    return "does not answer";
}

void tell(const char *bus, const QByteArray &address, Answer answer)
{
    std::fprintf(stderr, "nuvrel: the %s \"%s\" %s; starting without it\n", bus, address.constData(), said(answer));
}

// An address of a kind libdbus does not know: every connection to it fails at once. Unset, the
// session bus's would make libdbus start a bus of its own.
constexpr char noBus[] = "none:";

} // namespace

void forgoSilentBuses()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty() || address == noBus)
        return;
    const Bus session(address);
    if (session.answer() != Answer::Answers) {
        tell("session bus", address, session.answer());
        qputenv("DBUS_SESSION_BUS_ADDRESS", noBus);
        // GTK, under its platform theme, would look for the accessibility bus all the same (and leak
        // what it allocated for it).
        qputenv("NO_AT_BRIDGE", "1");
        return;
    }
    // Qt takes the accessibility bus from here before it asks the session bus or the root window.
    QByteArray accessibility = qgetenv("AT_SPI_BUS_ADDRESS");
    Answer answer = Answer::Answers;
    if (accessibility.isEmpty())
        accessibility = session.accessibilityAddress(answer);
    if (answer == Answer::Answers && !accessibility.isEmpty() && accessibility != noBus)
        answer = Bus(accessibility).answer();
    if (answer == Answer::Answers)
        return;
    if (accessibility.isEmpty())
        std::fprintf(stderr, "nuvrel: the accessibility bus's launcher does not answer; starting without it\n");
    else
        tell("accessibility bus", accessibility, answer);
    qputenv("AT_SPI_BUS_ADDRESS", noBus);
    qputenv("NO_AT_BRIDGE", "1");
}
