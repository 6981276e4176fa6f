// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

struct StartEnvironment;
class ThreadClock;

// Lives from before the application object to the first shown window, while Qt loads its
// platform plugin, connects to the display and maps the window. Qt reports a failure there in
// several lines, none of which may say why, and then aborts, or Xlib ends the process; and it waits
// forever for a display that stops answering. The guard holds back what is said meanwhile. On a
// failure, or when the display has not answered for a while, it prints one line that says what
// went wrong and ends the process with status 1. release() hands on what was held back; a crash
// or a sanitizer's report lets it out first.
class StartupGuard
{
public:
    explicit StartupGuard(const StartEnvironment &environment);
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

    void release();

private:
    void watch();

    std::unique_ptr<ThreadClock> m_mainThread;
    std::atomic<int> m_excused = 0;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_isReleased = false;
    std::thread m_watchdog;
};
