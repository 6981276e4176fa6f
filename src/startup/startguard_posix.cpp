// SPDX-License-Identifier: MIT
#include "startguard.h"

#include "displaycause.h"

#include <QList>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGPIPE, SIGXCPU, SIGXFSZ};

// What Qt's message handler, the signal handler and the exit handler find: plain functions all.
struct Ending {
    std::atomic<const StartGuard *> guard = nullptr;
    std::atomic<int> step = 0;
    int stderrCopy = -1; // where our line goes once nothing else may reach stderr
    char crashed[2][512] = {}; // per step: "while connecting to X display ":0""
    char broke[2][512] = {};
    QtMessageHandler previous = nullptr;
    struct sigaction previousActions[NSIG] = {};
    stack_t previousStack = {};
};
Ending ending;
alignas(16) char alternateStack[64 * 1024];

void copy(char (&to)[512], const QByteArray &from)
{
    std::strncpy(to, from.constData(), sizeof to - 1);
}

void onSignal(int signal, siginfo_t *info, void *)
{
    StartGuard::say("nuvrel: crashed (SIG");
    StartGuard::say(sigabbrev_np(signal) ? sigabbrev_np(signal) : "?");
    StartGuard::say(") ");
    StartGuard::say(ending.crashed[ending.step.load()]);
    StartGuard::say("\n");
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
        StartGuard::fail(ending.broke[ending.step.load()]);
}

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const StartGuard *guard = ending.guard;
    if (type == QtFatalMsg && guard)
        StartGuard::fail(guard->failureLine());
    ending.previous(type, context, text);
    // Qt's Wayland client ends the process with _exit() right after it says this.
    if (guard && text.startsWith(u"The Wayland connection "))
        StartGuard::fail(ending.broke[ending.step.load()]);
}

} // namespace

StartGuard::StartGuard(const QByteArray &platforms, const QByteArray &x11, const QByteArray &wayland)
    : m_platforms(platforms)
    , m_x11(x11)
    , m_wayland(wayland.isEmpty() ? QByteArray("wayland-0") : wayland)
{
    const QByteArray shown = display();
    copy(ending.crashed[0], "while connecting to "_ba + shown);
    copy(ending.crashed[1], "while showing the window on "_ba + shown);
    copy(ending.broke[0], "nuvrel: cannot open "_ba + shown + ": the connection broke during the start");
    copy(ending.broke[1], "nuvrel: the connection to "_ba + shown + " broke as the window was shown");
    ending.step = 0;
    ending.stderrCopy = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    ending.previous = qInstallMessageHandler(onMessage);
    static const bool exitHandled = std::atexit(onExit) == 0;
    Q_UNUSED(exitHandled);
    // A stack of its own, for a crash of a stack that overflowed.
    const stack_t stack{alternateStack, 0, sizeof alternateStack};
    sigaltstack(&stack, &ending.previousStack);
    struct sigaction action{};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : fatalSignals)
        sigaction(signal, &action, &ending.previousActions[signal]);
    ending.guard = this;
}

StartGuard::~StartGuard()
{
    ending.guard = nullptr;
    for (const int signal : fatalSignals)
        sigaction(signal, &ending.previousActions[signal], nullptr);
    sigaltstack(&ending.previousStack, nullptr);
    qInstallMessageHandler(ending.previous);
    if (ending.stderrCopy >= 0)
        close(ending.stderrCopy);
    ending.stderrCopy = -1;
}

void StartGuard::enter(Step step)
{
    ending.step = step == Step::Connecting ? 0 : 1;
}

bool StartGuard::isShowing() const
{
    return ending.step == 1;
}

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
    QList<QByteArray> reasons;
    for (const QByteArray &choice : m_platforms.split(';')) {
        const QByteArray platform = choice.split(':').constFirst();
        if (platform == "xcb" && m_x11.isEmpty()) {
            reasons.append(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                               ? "cannot open a display: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set"
                               : "cannot open an X display: DISPLAY is not set");
        } else if (platform == "xcb") {
            reasons.append("cannot open X display \""_ba + m_x11 + "\": "_ba + whyNoX11Display(m_x11));
        } else if (platform.startsWith("wayland")) {
            reasons.append("cannot open Wayland display \""_ba + m_wayland + "\": "_ba + whyNoWaylandDisplay(m_wayland));
        } else if (!platform.isEmpty()) {
            reasons.append("the Qt platform plugin \""_ba + platform + "\" could not start");
        }
    }
    return "nuvrel: "_ba + reasons.join("; ");
}

void StartGuard::fail(const QByteArray &line)
{
    // The first thread to end the start ends it; any other waits for the end.
    static std::atomic_flag failing;
    if (failing.test_and_set())
        for (;;)
            pause();
    // From here on nothing but the line reaches stderr, so it is the last.
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (ending.stderrCopy >= 0 && null >= 0)
        dup2(null, STDERR_FILENO);
    say(line.constData());
    say("\n");
    _exit(EXIT_FAILURE);
}

void StartGuard::say(const char *text)
{
    const int fd = ending.stderrCopy >= 0 ? ending.stderrCopy : STDERR_FILENO;
    // A pipe whose reader is gone would raise SIGPIPE.
    pollfd gone{fd, POLLOUT, 0};
    if (poll(&gone, 1, 0) == 1 && (gone.revents & (POLLERR | POLLHUP | POLLNVAL)))
        return;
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
