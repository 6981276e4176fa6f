// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

// Lives from before the application object until the display has the window. A start that fails
// ends with nuvrel's line last on stderr and status 1: Qt's fatal message (no platform plugin
// could start) becomes that line, and so do an exit() of Xlib's and Qt's last word before it ends
// the process on a broken Wayland connection. What else Qt and the libraries say passes as they
// say it. A fatal signal says one line and stays the signal it was.
// Qt waits as long as it takes for a display or a bus that does not answer. The guard's watchdog
// thread watches the main thread's CPU clock, which stands still while it waits for one answer
// and moves while answers come, however slowly; still for a while, the start ends, with a line
// naming the bus Qt waits on, or else the display. The thread reads no environment and no
// locale; where it cannot be made, the start goes on unwatched.
class StartGuard
{
public:
    enum class Step { Connecting, Showing };

    // `platforms` are the Qt platforms the start tries, in order ("wayland;xcb"); `x11` and
    // `wayland` the displays they connect to. Made on the main thread.
    StartGuard(const QByteArray &platforms, const QByteArray &x11, const QByteArray &wayland);
    ~StartGuard();
    StartGuard(const StartGuard &) = delete;
    StartGuard &operator=(const StartGuard &) = delete;

    void enter(Step step);

    // Ends the start from any thread: `line` last on stderr, status 1.
    [[noreturn]] static void fail(const QByteArray &line);
    // Writes `text` to stderr; async-signal-safe.
    static void say(const char *text);

private:
    QByteArray display() const;
    QByteArray failureLine() const;
    QByteArray awaitedBus() const;
    QByteArray silenceLine() const;
    void watch();
    static void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text);

    const QByteArray m_platforms, m_x11, m_wayland, m_sessionBus;
    clockid_t m_mainClock = CLOCK_MONOTONIC;
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_isStopped = false;
    std::thread m_watchdog;
};
