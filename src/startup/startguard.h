// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <condition_variable>
#include <mutex>
#include <thread>

// From before the application object until the display has the window. A start that fails ends
// with status 1 and nuvrel's line last on stderr: Qt's fatal message (no platform could start)
// becomes that line, and so do Xlib's exit() and Qt's last word on a broken Wayland connection;
// all else passes as said, and a crash stays the crash it was.
// Qt waits as long as it takes for a display or a bus that does not answer. A watchdog thread,
// which reads no environment and no locale, watches the main thread's CPU clock: it stands still
// while the thread waits for one answer and moves while answers come, however slowly. A bus that
// keeps it waiting is cut off, and the window comes without it; after 5 s of waiting for the
// display, the start ends.
class StartGuard
{
public:
    // The Qt platforms tried in order ("wayland;xcb"), and the displays they connect to.
    StartGuard(const QByteArray &platforms, const QByteArray &x11, const QByteArray &wayland);
    ~StartGuard();

    void showing();
    // Ends the start from any thread.
    [[noreturn]] static void fail(const QByteArray &line);
    // Writes to stderr; async-signal-safe.
    static void say(const char *text);

private:
    static void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text);
    struct Awaited {
        int task = -1, fd = -1; // the thread that waits, and the socket it waits on
        QByteArray what; // `X display ":0"`, `the session bus "unix:path=…"`
    };
    Awaited blockedOn(const QByteArray &task) const;
    Awaited awaited() const;
    void watch();

    const QByteArray m_platforms, m_x11, m_wayland, m_display, m_sessionBus, m_accessibilityBus;
    int m_x11Port = -1;
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_isStopped = false;
    std::thread m_watchdog;
};
