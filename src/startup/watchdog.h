// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

class StartGuard;

// Qt waits as long as it takes for a display or a bus that does not answer. While Qt connects and
// shows the window, the watchdog watches the main thread's CPU clock, which stands still while the
// thread waits for one answer and moves while answers come, however slowly. Still for a while, it
// ends the start with a line that names what is awaited: the peer of the socket the main thread
// is blocked on, or the one Qt's D-Bus thread is, where the main thread waits for that thread.
// It reads no environment and no locale. Where no thread can be made, the start goes on unwatched.
class Watchdog
{
public:
    // On the main thread.
    explicit Watchdog(const StartGuard &guard);
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    struct Awaited {
        QByteArray name; // `X display ":0"`, `the session bus "unix:path=…"`
        bool isDisplay = false;
        bool nameServer = false; // its host name is being looked up
    };

    void watch();
    Awaited nameOf(int fd, bool isBusThread) const;
    QByteArray awaitedLine() const;

    const StartGuard &m_guard;
    const QByteArray m_sessionBus, m_accessibilityBus;
    clockid_t m_mainClock = CLOCK_MONOTONIC;
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_isStopped = false;
    std::thread m_thread;
};
