// SPDX-License-Identifier: MIT
#pragma once

#include "startfailure.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class ThreadClock;

// Lives from before the application object to the first shown window, while Qt loads its
// platform plugin, connects to the display and maps the window. Qt reports a failure there in
// several lines, none of which may say why, and then aborts, or Xlib ends the process; and it waits
// forever for a display that stops answering. The guard holds back what Qt says meanwhile. On a
// failure, or when the display has not answered for a while, it prints one line that says what
// went wrong and ends the process with status 1. release() hands on what was held back.
class StartupGuard
{
public:
    // What the guard asks of the platform: why the X display could not be used (found by
    // connecting once more within the bound given); to put stderr back where the start held it
    // aside, returning what was written meanwhile; and to keep a copy of each message it holds,
    // for a crash to let out. Any may be empty.
    struct Platform {
        DisplayNames displays;
        std::function<X11Finding(std::chrono::milliseconds)> diagnoseX11;
        std::function<QByteArray()> releaseOutput;
        std::function<void(const QByteArray &)> keepMessage;
    };

    explicit StartupGuard(Platform platform);
    ~StartupGuard();
    StartupGuard(const StartupGuard &) = delete;
    StartupGuard &operator=(const StartupGuard &) = delete;

    // Runs `wait`, a wait that is not for the display, without holding it against the display.
    template<typename Wait>
    void excuse(Wait wait)
    {
        ++m_excused;
        wait();
        --m_excused;
    }

    // Releases the guard from the event loop once the display has mapped the window just shown.
    void releaseWhenMapped();
    void release();

private:
    struct HeldMessage {
        QtMsgType type;
        QByteArray file, function, category; // null where Qt gave none
        int line;
        QString text;
        bool wanted; // the user's logging rules show it
    };

    static void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text);
    static void filterCategory(QLoggingCategory *category);
    static void endAtExit();
    template<typename LineOf>
    [[noreturn]] void endStart(LineOf lineOf);
    QString failureLineOf(const QList<StartMessage> &messages, const QString &fatal) const;
    void passOn(const HeldMessage &message) const;
    void watch();

    const Platform m_platform;
    std::unique_ptr<ThreadClock> m_mainThread;
    std::atomic<int> m_excused = 0;

    // What Qt said while held; the handler it calls may run on any thread.
    std::mutex m_holdMutex;
    bool m_isHolding = true;
    QList<HeldMessage> m_messages;
    QtMessageHandler m_previousHandler = nullptr;
    // Written before the filter that reads it is installed, read while it is.
    QLoggingCategory::CategoryFilter m_previousFilter = nullptr;
    // Written by the filter, which Qt runs with its own lock held: none of ours.
    std::atomic<bool> m_libraryDebugWanted = false;
    // Taken by the thread that ends the start, and never given back: any other that would end it
    // too waits for the process to end.
    std::mutex m_ending;

    std::mutex m_watchMutex;
    std::condition_variable m_released;
    bool m_isReleased = false;
    std::thread m_watchdog;
};
