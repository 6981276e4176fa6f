// SPDX-License-Identifier: MIT
#include "watchdog.h"

#include "startguard.h"

#include <QList>
#include <QStringBuilder>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

// A start that has waited this long for one answer is waiting for none.
constexpr auto silence = std::chrono::seconds(5);
// How often the main thread's clock is sampled, and so about how late the end of a silence can be
// noticed.
constexpr auto interval = std::chrono::milliseconds(100);

// Nanoseconds, compared only for equality by watch(): 2 s and 500 ns give 2'000'000'500.
quint64 used(clockid_t clock)
{
    timespec time{};
    clock_gettime(clock, &time);
    return quint64(time.tv_sec) * 1'000'000'000u + quint64(time.tv_nsec);
}

// Returns at most 255 bytes, without the newline that /proc puts at the end. A file that cannot be
// opened or read gives an empty array, as when a thread ends between being listed and being read.
QByteArray readFile(const QByteArray &path)
{
    char text[256];
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
    const ssize_t size = fd < 0 ? -1 : read(fd, text, sizeof text - 1);
    if (fd >= 0)
        close(fd);
    return size > 0 ? QByteArray(text, size).trimmed() : QByteArray();
}

// The sockets a thread is blocked on: the descriptors of the system call it is in, from /proc.
QList<int> blockedOn(const QByteArray &task)
{
    const QList<QByteArray> call = readFile("/proc/self/task/"_ba + task + "/syscall").split(' ');
    // A thread that is running gives the single word "running", and a failed read gives one empty
    // field, so neither gets past this.
    if (call.size() < 3)
        return {};
    const long number = call[0].toLong();
    // The arguments stand in hex after the decimal call number. For a poll they are the array's
    // address and its entry count; for the calls below, the first is the descriptor.
    const quint64 first = call[1].toULongLong(nullptr, 16), second = call[2].toULongLong(nullptr, 16);
    if (number == SYS_ppoll
#ifdef SYS_poll
        || number == SYS_poll
#endif
    ) {
        // The thread waits in the call: its array stays as it is meanwhile, and a read that comes
        // too late fails rather than faults.
        pollfd fds[8];
        // Only the first 8 entries are copied: a poll on 3 descriptors asks for 3 * sizeof(pollfd)
        // bytes, one on 20 for 8 times that.
        const iovec local{fds, sizeof(pollfd) * qMin<quint64>(second, 8)};
        const iovec remote{reinterpret_cast<void *>(first), local.iov_len};
        const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        QList<int> sockets;
        // A failed read returns -1, which divides to 0, so the loop does not run.
        for (ssize_t i = 0; i < got / ssize_t(sizeof(pollfd)); ++i)
            sockets.append(fds[i].fd);
        return sockets;
    }
    for (const long reads : {SYS_read, SYS_recvfrom, SYS_recvmsg, SYS_connect, SYS_write, SYS_sendmsg, SYS_sendto}) {
        if (number == reads)
            return {int(first)};
    }
    return {};
}

} // namespace

Watchdog::Watchdog(const StartGuard &guard)
    : m_guard(guard)
    , m_sessionBus(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
    , m_accessibilityBus(qgetenv("AT_SPI_BUS_ADDRESS"))
{
    // Must come before the thread starts, since watch() reads m_mainClock without a lock. If it
    // fails, the clock stays CLOCK_MONOTONIC, which keeps moving, so the watchdog never sees a
    // silence.
    pthread_getcpuclockid(pthread_self(), &m_mainClock);
    try {
        m_thread = std::thread(&Watchdog::watch, this);
    } catch (const std::system_error &) {
    }
}

Watchdog::~Watchdog()
{
    {
        // The flag changes under the mutex so that watch() cannot miss it between testing it and
        // going to sleep. The join then keeps the members alive until the thread is done with
        // them.
        const std::lock_guard lock(m_mutex);
        m_isStopped = true;
    }
    m_stopped.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void Watchdog::watch()
{
    using Clock = std::chrono::steady_clock;
    auto heard = Clock::now();
    quint64 last = used(m_mainClock);
    std::unique_lock lock(m_mutex);
    // False means the interval passed without a stop; a stop wakes the wait at once.
    while (!m_stopped.wait_for(lock, interval, [this] { return m_isStopped; })) {
        // Any CPU time used since the last sample restarts the count, so the start ends only about
        // 5 s after the last change seen.
        if (const quint64 now = used(m_mainClock); now != last) {
            last = now;
            heard = Clock::now();
        } else if (Clock::now() - heard >= silence) {
            StartGuard::fail(awaitedLine());
        }
    }
}

// What the socket `fd` leads to, where it is one the start waits on.
Watchdog::Awaited Watchdog::nameOf(int fd, bool isBusThread) const
{
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    // A poll set may also hold descriptors that are not connected sockets; these get an empty
    // name, and the caller tries the next.
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) != 0)
        return {};
    QByteArray path;
    int port = 0;
    if (peer.ss_family == AF_UNIX) {
        const auto *local = reinterpret_cast<const sockaddr_un *>(&peer);
        // An abstract name has no terminating zero, so its end comes from the returned size: a
        // length of 18 leaves 17 characters after the leading zero.
        const auto length = qsizetype(size - offsetof(sockaddr_un, sun_path));
        // An abstract name begins with a zero byte.
        path = length > 0 && !local->sun_path[0] ? QByteArray(local->sun_path + 1, length - 1)
                                                 : QByteArray(local->sun_path);
    } else if (peer.ss_family == AF_INET || peer.ss_family == AF_INET6) {
        // The port lies at the same offset in the IPv4 and IPv6 address structures, so one cast
        // serves both.
        port = ntohs(reinterpret_cast<const sockaddr_in *>(&peer)->sin_port);
    }
    const bool nameServer = port == 53;
    if (isBusThread) {
        // The peer is matched against the address text: a path of /run/user/1000/bus is found in
        // "unix:path=/run/user/1000/bus". With no match, the accessibility bus is named if its
        // address is set.
        const bool session = (!path.isEmpty() && m_sessionBus.contains(path))
            || (port && m_sessionBus.contains(QByteArray("port=" + QByteArray::number(port))));
        const QByteArray bus = session || m_accessibilityBus.isEmpty()
            ? "the session bus \""_ba + m_sessionBus + '"'
            : "the accessibility bus \""_ba + m_accessibilityBus + '"';
        return {bus, false, nameServer};
    }
    // This socket leads to the name server, not the display, so the display's name comes from the
    // guard.
    if (nameServer)
        return {m_guard.display(), true, true};
    // X display N listens on TCP port 6000 + N, so port 6001 is display 1; numbers up to 99 are
    // recognised.
    if (path.contains("/.X11-unix/X") || (port >= 6000 && port < 6100))
        return {"X display \""_ba + m_guard.x11Display() + '"', true, false};
    if (!path.isEmpty() && path.endsWith(m_guard.waylandDisplay()))
        return {"Wayland display \""_ba + m_guard.waylandDisplay() + '"', true, false};
    return {};
}

QByteArray Watchdog::awaitedLine() const
{
    Awaited awaited;
    // On Linux the main thread's id equals the process id. The first descriptor that gets a name
    // wins.
    for (const int fd : blockedOn(QByteArray::number(getpid()))) {
        if (awaited.name.isEmpty())
            awaited = nameOf(fd, false);
    }
    // The main thread may wait for Qt's D-Bus thread, which waits for its bus.
    if (DIR *tasks = awaited.name.isEmpty() ? opendir("/proc/self/task") : nullptr) {
        while (const dirent *task = readdir(tasks)) {
            // The kernel keeps 15 characters of a thread's name, exactly the length of this one.
            if (readFile(QByteArray("/proc/self/task/") + task->d_name + "/comm") != "QDBusConnection")
                continue;
            for (const int fd : blockedOn(task->d_name)) {
                if (awaited.name.isEmpty())
                    awaited = nameOf(fd, true);
            }
        }
        closedir(tasks);
    }
    // Nothing was recognised, so the display is taken to be what the start waits for.
    if (awaited.name.isEmpty())
        awaited = {m_guard.display(), true, false};
    const QByteArray why = awaited.nameServer ? "its name server does not answer" : "it does not answer";
    if (!awaited.isDisplay)
        return "nuvrel: "_ba + awaited.name + " cannot be used: "_ba + why;
    if (m_guard.isShowing())
        return "nuvrel: cannot show the window on "_ba + awaited.name + ": "_ba + why;
    return "nuvrel: cannot open "_ba + awaited.name + ": "_ba + why;
}
