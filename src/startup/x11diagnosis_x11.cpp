// SPDX-License-Identifier: MIT
#include "x11diagnosis.h"

#include <xcb/xcb.h>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

// The host's address in numbers, or the diagnosis when it has none.
using LookupResult = std::variant<QByteArray, X11Diagnosis>;

// Shared with the thread that looks the host up, which may outlive the start.
struct X11Diagnostician::Lookup {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<LookupResult> result;
};

namespace {

// The host part of a display name for TCP ("host:0.1"), or empty for a local display.
QByteArray tcpHostOf(const QByteArray &display)
{
    const qsizetype colon = display.lastIndexOf(':');
    if (colon <= 0 || display.startsWith('/') || display.at(colon - 1) == ':')
        return {};
    const QByteArray host = display.left(colon);
    return host == "unix" ? QByteArray() : host;
}

// The host's address in numbers, which libxcb connects to without a second look-up; the host's
// own name where it has no IPv4 address; or why it has none.
LookupResult numericAddressOf(const QByteArray &host)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int error = getaddrinfo(host.constData(), nullptr, &hints, &found);
    if (error == EAI_NONAME || error == EAI_FAIL || error == EAI_NODATA)
        return X11Diagnosis::UnknownHost;
    if (error == EAI_AGAIN)
        return X11Diagnosis::HostNotLookedUp;
    if (error != 0)
        return host;
    char numbers[NI_MAXHOST];
    const bool numeric = found->ai_family == AF_INET
        && getnameinfo(found->ai_addr, found->ai_addrlen, numbers, sizeof numbers, nullptr, 0, NI_NUMERICHOST) == 0;
    freeaddrinfo(found);
    return numeric ? QByteArray(numbers) : host;
}

// What libxcb wrote to stderr from `offset` on; stderr is a file while the start is held.
QString writtenSince(off_t offset)
{
    QByteArray written(512, '\0');
    written.truncate(qMax<ssize_t>(0, pread(STDERR_FILENO, written.data(), written.size(), offset)));
    return QString::fromLocal8Bit(written).simplified();
}

// Whether something takes connections where libxcb would connect to `display` (a numeric host, or
// none for the local socket): then it closed the connection rather than there being no server.
bool takesConnections(const QByteArray &display)
{
    const qsizetype colon = display.lastIndexOf(':');
    bool isNumber = false;
    const QByteArray screen = display.mid(colon + 1);
    const int number = screen.left(screen.indexOf('.') < 0 ? screen.size() : screen.indexOf('.')).toInt(&isNumber);
    if (colon < 0 || !isNumber)
        return false;
    const QByteArray host = tcpHostOf(display);
    int fd = -1;
    bool connected = false;
    if (host.isEmpty()) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d", number);
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    } else {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST;
        addrinfo *found = nullptr;
        if (getaddrinfo(host.constData(), QByteArray::number(6000 + number).constData(), &hints, &found) == 0) {
            fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
            connected = fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) == 0;
            freeaddrinfo(found);
        }
    }
    if (fd >= 0)
        close(fd);
    return connected;
}

X11Finding connectOnce(const QByteArray &display)
{
    const off_t written = lseek(STDERR_FILENO, 0, SEEK_END);
    // libxcb checks the screen only when asked for it.
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(display.constData(), &screen);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    switch (error) {
    case 0:
        return {X11Diagnosis::Connects, {}};
    case XCB_CONN_CLOSED_PARSE_ERR:
        return {X11Diagnosis::NotADisplayName, {}};
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return {X11Diagnosis::NoSuchScreen, {}};
    default:
        break;
    }
    // A server that refuses sends its reason, which libxcb writes to stderr.
    if (const QString reason = written < 0 ? QString() : writtenSince(written); !reason.isEmpty())
        return {X11Diagnosis::Refused, reason};
    return {takesConnections(display) ? X11Diagnosis::Closed : X11Diagnosis::NoServer, {}};
}

} // namespace

X11Diagnostician::X11Diagnostician(const QByteArray &display)
    : m_display(display)
{
    const QByteArray host = tcpHostOf(display);
    if (host.isEmpty())
        return;
    m_lookup = std::make_shared<Lookup>();
    std::thread([lookup = m_lookup, host] {
        LookupResult result = numericAddressOf(host);
        const std::lock_guard lock(lookup->mutex);
        lookup->result = std::move(result);
        lookup->done.notify_all();
    }).detach();
}

X11Diagnostician::~X11Diagnostician() = default;

X11Finding X11Diagnostician::diagnose(std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QByteArray display = m_display;
    if (m_lookup) {
        std::unique_lock lock(m_lookup->mutex);
        if (!m_lookup->done.wait_until(lock, deadline, [this] { return m_lookup->result.has_value(); }))
            return {X11Diagnosis::HostNotLookedUp, {}};
        if (const auto *diagnosis = std::get_if<X11Diagnosis>(&*m_lookup->result))
            return {*diagnosis, {}};
        display = std::get<QByteArray>(*m_lookup->result) + display.mid(display.lastIndexOf(':'));
    }
    // libxcb waits for an answer as long as it takes: the connection gets a thread of its own, left
    // behind if it hangs, as the process ends right after.
    auto finding = std::make_shared<std::promise<X11Finding>>();
    std::future<X11Finding> found = finding->get_future();
    std::thread([finding, display] { finding->set_value(connectOnce(display)); }).detach();
    if (found.wait_until(deadline) != std::future_status::ready)
        return {X11Diagnosis::NoAnswer, {}};
    return found.get();
}
