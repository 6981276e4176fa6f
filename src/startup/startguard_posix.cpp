// SPDX-License-Identifier: MIT
#include "startguard.h"

#include <QList>
#include <QStringBuilder>

#include <xcb/xcb.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::steady_clock::duration silence = 5s;
constexpr std::chrono::steady_clock::duration busesPart = 500ms; // what the buses, together, may keep the start waiting

// What the handlers, plain functions all, find: written before they are installed.
struct Ending {
    std::atomic<StartGuard *> guard = nullptr;
    std::atomic<int> step = 0; // connecting, showing
    int stderrCopy = STDERR_FILENO; // for the line, once nothing else may reach stderr
    char broke[2][256] = {};
    QtMessageHandler previous = nullptr;
    struct sigaction previousInterrupt = {};
    clockid_t mainClock = CLOCK_MONOTONIC;
} ending;

// Xlib ends the process with exit() when the display connection breaks.
void onExit()
{
    if (ending.guard)
        StartGuard::fail(ending.broke[ending.step]);
}

QByteArray readFile(const QByteArray &path)
{
    char text[256];
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
    const ssize_t size = fd < 0 ? -1 : read(fd, text, sizeof text);
    if (fd >= 0)
        close(fd);
    return size > 0 ? QByteArray(text, size).trimmed() : QByteArray();
}

} // namespace

StartGuard::StartGuard(const QByteArray &platforms, const QByteArray &x11, const QByteArray &wayland)
    : m_platforms(platforms)
    , m_x11(x11)
    , m_wayland(wayland.isEmpty() ? "wayland-0"_ba : wayland)
    , m_display(platforms.startsWith("wayland") ? "Wayland display \""_ba + m_wayland + '"' : "X display \""_ba + x11 + '"')
    , m_sessionBus(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
    , m_accessibilityBus(qgetenv("AT_SPI_BUS_ADDRESS"))
{
    char *host = nullptr;
    if (xcb_parse_display(x11.constData(), &host, &m_x11Port, nullptr))
        m_x11Port += 6000;
    std::free(host);
    std::snprintf(ending.broke[0], 256, "nuvrel: cannot open %s: the connection broke during the start", m_display.constData());
    std::snprintf(ending.broke[1], 256, "nuvrel: the connection to %s broke as the window was shown", m_display.constData());
    const int copy = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    ending.stderrCopy = copy < 0 ? STDERR_FILENO : copy;
    ending.previous = qInstallMessageHandler(onMessage);
    [[maybe_unused]] static const bool exitHandled = std::atexit(onExit) == 0;
    // Without SA_RESTART: it breaks off a connect() to a bus whose queue stays full.
    struct sigaction interrupt{};
    interrupt.sa_handler = [](int) {};
    sigaction(SIGURG, &interrupt, &ending.previousInterrupt);
    ending.guard = this;
    pthread_getcpuclockid(pthread_self(), &ending.mainClock);
    try {
        m_watchdog = std::thread(&StartGuard::watch, this);
    } catch (const std::system_error &) {
    }
}

StartGuard::~StartGuard()
{
    {
        const std::lock_guard lock(m_mutex);
        m_isStopped = true;
    }
    m_stopped.notify_one();
    if (m_watchdog.joinable())
        m_watchdog.join();
    ending.guard = nullptr;
    sigaction(SIGURG, &ending.previousInterrupt, nullptr);
    qInstallMessageHandler(ending.previous);
    if (ending.stderrCopy != STDERR_FILENO)
        close(std::exchange(ending.stderrCopy, STDERR_FILENO));
}

void StartGuard::showing()
{
    ending.step = 1;
}

void StartGuard::onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const StartGuard *guard = ending.guard;
    if (type == QtFatalMsg && guard) {
        // What each platform tried lacked; Qt has said why above.
        QList<QByteArray> reasons;
        for (const QByteArray &platform : guard->m_platforms.split(';')) {
            if (platform.startsWith("wayland"))
                reasons.append("cannot open Wayland display \""_ba + guard->m_wayland + '"');
            else if (platform.startsWith("xcb") && !guard->m_x11.isEmpty())
                reasons.append("cannot open X display \""_ba + guard->m_x11 + '"');
            else if (platform.startsWith("xcb"))
                reasons.append(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                   ? "cannot open a display: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set"
                                   : "cannot open an X display: DISPLAY is not set");
            else
                reasons.append("the Qt platform plugin \""_ba + platform.split(':')[0] + "\" could not start");
        }
        fail("nuvrel: "_ba + reasons.join("; "));
    }
    ending.previous(type, context, text);
    // Qt's Wayland client ends the process with _exit() right after it says this.
    if (guard && text.startsWith(u"The Wayland connection "))
        fail(ending.broke[ending.step]);
}

// The socket a thread waits on in a call of its own, where it waits on one, and what it leads to:
// waiting for one answer, libdbus, libxcb and libwayland poll, read or connect that one socket.
StartGuard::Awaited StartGuard::blockedOn(const QByteArray &task) const
{
    const QList<QByteArray> call = readFile("/proc/self/task/"_ba + task + "/syscall").split(' ');
    const long number = call.value(0).toLong();
    const auto argument = [&call](int i) { return call.value(i + 1).toULongLong(nullptr, 16); };
    // Of the thread's own memory while it waits in the call; a read too late fails, not faults.
    const auto copy = [](void *to, quint64 from, size_t size) {
        const iovec local{to, size}, remote{reinterpret_cast<void *>(from), size};
        return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == ssize_t(size);
    };
    pollfd polled{-1, 0, 0};
    sockaddr_un peer{};
    socklen_t size = sizeof peer;
    if ((number == SYS_poll || number == SYS_ppoll) && argument(1) == 1)
        copy(&polled, argument(0), sizeof polled);
    else if (number == SYS_read || number == SYS_recvmsg || number == SYS_recvfrom || number == SYS_connect)
        polled.fd = int(argument(0));
    if (number == SYS_connect ? !copy(&peer, argument(1), size = socklen_t(qMin<quint64>(argument(2), sizeof peer)))
                              : polled.fd < 0 || getpeername(polled.fd, reinterpret_cast<sockaddr *>(&peer), &size) != 0)
        return {};
    // X display N listens on TCP port 6000 + N; a local socket's abstract name begins with a zero byte.
    const auto *inet = reinterpret_cast<const sockaddr_in *>(&peer);
    const QByteArray path = peer.sun_path[0] ? QByteArray(peer.sun_path) : QByteArray(peer.sun_path + 1, qsizetype(size - offsetof(sockaddr_un, sun_path)) - 1);
    if (peer.sun_family == AF_UNIX ? path.contains("/.X11-unix/X") || path.endsWith(m_wayland.split('/').constLast())
                                   : ntohs(inet->sin_port) == m_x11Port)
        return {task.toInt(), polled.fd, m_display};
    if (peer.sun_family != AF_UNIX || m_sessionBus.contains(path.constData()))
        return {task.toInt(), polled.fd, "the session bus \""_ba + m_sessionBus + '"'};
    return {task.toInt(), polled.fd, "the accessibility bus"_ba + (m_accessibilityBus.isEmpty() ? ""_ba : " \""_ba + m_accessibilityBus + '"')};
}

// What the start waits on: the socket its main thread, or else Qt's D-Bus thread, is blocked on.
// Where none is, the main thread waits for another thread: libxcb's reader, or Qt's D-Bus thread
// for an answer to a call.
StartGuard::Awaited StartGuard::awaited() const
{
    Awaited awaited = blockedOn(QByteArray::number(getpid()));
    bool usesBus = false;
    DIR *tasks = opendir("/proc/self/task");
    while (const dirent *task = tasks && awaited.fd < 0 ? readdir(tasks) : nullptr) {
        if (readFile("/proc/self/task/"_ba + task->d_name + "/comm") == "QDBusConnection") {
            usesBus = true;
            awaited = blockedOn(task->d_name);
        }
    }
    if (tasks)
        closedir(tasks);
    if (awaited.fd < 0)
        awaited.what = usesBus ? m_display + " or the session bus \"" + m_sessionBus + '"' : m_display;
    return awaited;
}

void StartGuard::watch()
{
    const auto used = [] {
        timespec time{};
        clock_gettime(ending.mainClock, &time);
        return std::pair(time.tv_sec, time.tv_nsec); // as it is: a faked clock may be far off
    };
    auto heard = std::chrono::steady_clock::now();
    auto last = used();
    auto busesLeft = busesPart;
    std::unique_lock lock(m_mutex);
    while (!m_stopped.wait_for(lock, 100ms, [this] { return m_isStopped; })) {
        const auto now = std::chrono::steady_clock::now();
        if (const auto clock = used(); clock != last) {
            last = clock;
            heard = now;
        } else if (now - heard >= std::min(silence, busesLeft)) {
            const Awaited on = awaited();
            if (now - heard >= silence)
                fail(ending.step == 0 && on.what == m_display ? QByteArray("nuvrel: cannot open "_ba + on.what + ": no answer in 5 s")
                                                              : QByteArray("nuvrel: cannot show the window: no answer in 5 s from "_ba + on.what));
            // A bus is optional: one that keeps the start waiting is cut off, and Qt goes on without
            // it. A connect() waits on, shut down or not, until a signal breaks it off.
            if (on.fd >= 0 && on.what != m_display) {
                shutdown(on.fd, SHUT_RDWR);
                syscall(SYS_tgkill, getpid(), on.task, SIGURG);
                say(QByteArray("nuvrel: "_ba + on.what + " does not answer; starting without it\n").constData());
                busesLeft -= now - heard;
                heard = now;
            }
        }
    }
}

void StartGuard::fail(const QByteArray &line)
{
    // The first thread to end the start ends it; any other waits for the end.
    static std::atomic_flag failing;
    if (failing.test_and_set())
        for (;;)
            pause();
    // From here on nothing but the line reaches stderr.
    if (const int null = open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0 && ending.stderrCopy != STDERR_FILENO)
        dup2(null, STDERR_FILENO);
    say(QByteArray(line + '\n').constData());
    _exit(EXIT_FAILURE);
}

void StartGuard::say(const char *text)
{
    for (size_t size = std::strlen(text); size > 0;) {
        const ssize_t wrote = write(ending.stderrCopy, text, size);
        if (wrote <= 0 && errno != EINTR)
            return;
        text += qMax<ssize_t>(wrote, 0);
        size -= size_t(qMax<ssize_t>(wrote, 0));
    }
}
