// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class ThreadClock;

// Lives across the construction of the application object, while Qt loads its platform plugin
// and connects to the display. Qt reports a failure there in several lines, none of which may say
// why, and then aborts, or Xlib ends the process; and it waits forever for a display that accepts
// the connection but never answers. The guard holds back what is said meanwhile. On a failure, or
// when the display has not answered for a while, it prints one line that says what went wrong and
// ends the process with status 1. release() hands on what was held back.
class StartupGuard
{
public:
    StartupGuard();
    ~StartupGuard();
    StartupGuard(const StartupGuard &) = delete;
    StartupGuard &operator=(const StartupGuard &) = delete;

    void release();

private:
    void watch();

    std::unique_ptr<ThreadClock> m_mainThread;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_isReleased = false;
    std::thread m_watchdog;
};
