// SPDX-License-Identifier: MIT
#include "startguard.h"

#include "deadline.h"
#include "x11probe.h"

#include <QList>
#include <QStringBuilder>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

// A start that has waited this long for one answer is waiting for none.
constexpr auto silence = std::chrono::seconds(5);
constexpr auto watchInterval = std::chrono::milliseconds(100);
// What the display has to answer the watchdog's own connection, or the fatal message's.
constexpr auto probeTimeout = std::chrono::milliseconds(500);

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ};

// What the handlers, plain functions all, find: composed while the start goes, read by them.
struct Ending {
    std::atomic<StartGuard *> guard = nullptr;
    std::atomic<int> step = 0;
    int stderrCopy = -1; // where the line goes once nothing else may reach stderr
    char crashed[2][256] = {}; // by step: "while connecting to X display ":0""
    char broke[2][256] = {};
    QtMessageHandler previous = nullptr;
    struct sigaction previousActions[NSIG] = {};
    stack_t previousStack = {};
};
Ending ending;
// For a crash of a stack that overflowed.
alignas(16) char alternateStack[64 * 1024];

void copy(char (&to)[256], const QByteArray &from)
{
    std::strncpy(to, from.constData(), sizeof to - 1);
}

void onSignal(int signal, siginfo_t *info, void *)
{
    const char *step = ending.crashed[ending.step];
    for (const char *part : {"nuvrel: crashed (SIG", sigabbrev_np(signal), ") ", step, "\n"})
        StartGuard::say(part ? part : "?");
    // The handler before ours (a sanitizer's, or the default) takes the signal as it comes again:
    // at once for a fault, by raise() for one sent.
    sigaction(signal, &ending.previousActions[signal], nullptr);
    if (info->si_code <= 0)
        raise(signal);
}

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

quint64 used(clockid_t clock)
{
    timespec time{};
    clock_gettime(clock, &time);
    return quint64(time.tv_sec) * 1'000'000'000u + quint64(time.tv_nsec);
}

} // namespace

StartGuard::StartGuard(const QByteArray &platforms, const QByteArray &x11, const QByteArray &wayland)
    : m_platforms(platforms)
    , m_x11(x11)
    , m_wayland(wayland.isEmpty() ? "wayland-0"_ba : wayland)
    , m_sessionBus(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
{
    const QByteArray shown = display();
    copy(ending.crashed[0], "while connecting to "_ba + shown);
    copy(ending.crashed[1], "while showing the window on "_ba + shown);
    copy(ending.broke[0], "nuvrel: cannot open "_ba + shown + ": the connection broke during the start");
    copy(ending.broke[1], "nuvrel: the connection to "_ba + shown + " broke as the window was shown");
    ending.stderrCopy = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    ending.previous = qInstallMessageHandler(onMessage);
    static const bool exitHandled = std::atexit(onExit) == 0;
    Q_UNUSED(exitHandled);
    const stack_t stack{alternateStack, 0, sizeof alternateStack};
    sigaltstack(&stack, &ending.previousStack);
    struct sigaction action{};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (const int signal : fatalSignals)
        sigaction(signal, &action, &ending.previousActions[signal]);
    ending.guard = this;
    pthread_getcpuclockid(pthread_self(), &m_mainClock);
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
    for (const int signal : fatalSignals)
        sigaction(signal, &ending.previousActions[signal], nullptr);
    sigaltstack(&ending.previousStack, nullptr);
    qInstallMessageHandler(ending.previous);
    close(ending.stderrCopy);
    ending.stderrCopy = -1;
}

void StartGuard::enter(Step step)
{
    ending.step = step == Step::Connecting ? 0 : 1;
}

void StartGuard::onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const StartGuard *guard = ending.guard;
    if (type == QtFatalMsg && guard)
        fail(guard->failureLine());
    ending.previous(type, context, text);
    // Qt's Wayland client ends the process with _exit() right after it says this.
    if (guard && text.startsWith(u"The Wayland connection "))
        fail(ending.broke[ending.step]);
}

// The display of the platform Qt tries first, named for a line: `X display ":0"`.
QByteArray StartGuard::display() const
{
    const QByteArray platform = m_platforms.split(';').constFirst().split(':').constFirst();
    if (platform == "xcb")
        return "X display \""_ba + m_x11 + '"';
    if (platform.startsWith("wayland"))
        return "Wayland display \""_ba + m_wayland + '"';
    return "the display of Qt's platform \""_ba + platform + '"';
}

QByteArray StartGuard::failureLine() const
{
    const auto deadline = std::chrono::steady_clock::now() + probeTimeout;
    QList<QByteArray> reasons;
    for (const QByteArray &choice : m_platforms.split(';')) {
        const QByteArray platform = choice.split(':').constFirst();
        if (platform == "xcb" && m_x11.isEmpty()) {
            reasons.append(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                               ? "cannot open a display: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set"
                               : "cannot open an X display: DISPLAY is not set");
        } else if (platform == "xcb") {
            reasons.append("cannot open X display \""_ba + m_x11 + "\": " + whyNoX11Display(m_x11, deadline));
        } else if (platform.startsWith("wayland")) {
            const QByteArray path = m_wayland.startsWith('/') ? m_wayland : qgetenv("XDG_RUNTIME_DIR") + '/' + m_wayland;
            sockaddr_un address{AF_UNIX, {}};
            std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
            const int fd = connectBy(reinterpret_cast<sockaddr *>(&address), sizeof address, deadline);
            if (fd >= 0)
                close(fd);
            reasons.append("cannot open Wayland display \""_ba + m_wayland + "\": "
                           + (fd == -1 ? "no compositor there" : fd == -2 ? "it does not answer" : "the compositor closed the connection"));
        } else if (!platform.isEmpty()) {
            reasons.append("the Qt platform plugin \""_ba + platform + "\" could not start");
        }
    }
    return "nuvrel: "_ba + reasons.join("; ");
}

// The bus Qt's D-Bus thread waits on in a call of its own, while it connects and greets it: in
// that call libdbus polls that bus's socket alone. Empty where it waits on none: then the start
// waits on the display.
QByteArray StartGuard::awaitedBus() const
{
    QByteArray bus;
    DIR *tasks = opendir("/proc/self/task");
    while (const dirent *task = tasks ? readdir(tasks) : nullptr) {
        const QByteArray dir = "/proc/self/task/"_ba + task->d_name;
        const QList<QByteArray> call = readFile(dir + "/syscall").split(' ');
        if (readFile(dir + "/comm") != "QDBusConnection" || call.size() < 3 || call[2] != "0x1"
            || (call[0].toLong() != SYS_ppoll && call[0].toLong() != SYS_poll))
            continue;
        // The thread waits in the call, so its array stays as it is; a read too late fails, not faults.
        pollfd polled{};
        const iovec local{&polled, sizeof polled}, remote{reinterpret_cast<void *>(call[1].toULongLong(nullptr, 16)), sizeof polled};
        sockaddr_un peer{};
        socklen_t size = sizeof peer;
        if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != sizeof polled
            || getpeername(polled.fd, reinterpret_cast<sockaddr *>(&peer), &size) != 0)
            continue;
        // An abstract name begins with a zero byte.
        const QByteArray path = peer.sun_path[0] ? QByteArray(peer.sun_path)
                                                 : QByteArray(peer.sun_path + 1, qsizetype(size - offsetof(sockaddr_un, sun_path)) - 1);
        bus = peer.sun_family != AF_UNIX || m_sessionBus.contains(path) ? "the session bus \""_ba + m_sessionBus + '"'
                                                                         : "the accessibility bus"_ba;
    }
    if (tasks)
        closedir(tasks);
    return bus;
}

QByteArray StartGuard::silenceLine() const
{
    if (const QByteArray bus = awaitedBus(); !bus.isEmpty())
        return "nuvrel: "_ba + bus + " does not answer";
    // Out of file descriptors, libxcb waits for a reply it could not take.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    qsizetype open = 0;
    DIR *fds = opendir("/proc/self/fd");
    while (fds && readdir(fds))
        ++open;
    if (fds)
        closedir(fds);
    const QByteArray why = !fds || rlim_t(open) >= files.rlim_cur ? ": too few file descriptors"_ba : ": it does not answer"_ba;
    return ending.step == 1 ? "nuvrel: cannot show the window on "_ba + display() + why
                            : "nuvrel: cannot open "_ba + display() + why;
}

void StartGuard::watch()
{
    using Clock = std::chrono::steady_clock;
    auto heard = Clock::now();
    quint64 last = used(m_mainClock);
    std::unique_lock lock(m_mutex);
    while (!m_stopped.wait_for(lock, watchInterval, [this] { return m_isStopped; })) {
        if (const quint64 now = used(m_mainClock); now != last) {
            last = now;
            heard = Clock::now();
        } else if (Clock::now() - heard >= silence) {
            fail(silenceLine());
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
    if (const int null = open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0 && ending.stderrCopy >= 0)
        dup2(null, STDERR_FILENO);
    say(line.constData());
    say("\n");
    _exit(EXIT_FAILURE);
}

void StartGuard::say(const char *text)
{
    const int fd = ending.stderrCopy >= 0 ? ending.stderrCopy : STDERR_FILENO;
    for (size_t size = std::strlen(text); size > 0;) {
        const ssize_t wrote = write(fd, text, size);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        text += wrote;
        size -= size_t(wrote);
    }
}
