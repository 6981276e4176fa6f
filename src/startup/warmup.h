// SPDX-License-Identifier: MIT
#pragma once

#include <system_error>
#include <thread>
#include <utility>

// Work that Qt's start does on the main thread but that needs neither Qt nor the display, begun
// on a thread of its own while Qt loads its platform plugin and connects. join() waits for it,
// just before Qt would do the work itself, so that no thread lives past the start; where no
// thread can be made, or `onThread` is false, join() does the work.
class Warmup
{
public:
    // Fontconfig's configuration and caches, which Qt reads at its first font query, and the font
    // set the window draws from (not on Windows).
    static Warmup fontconfig(bool onThread = true);

    ~Warmup() { join(); }

    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
        else if (m_work)
            m_work();
        m_work = nullptr;
    }

private:
    Warmup(void (*work)(), bool onThread)
        : m_work(work)
    {
        try {
            if (onThread)
                m_thread = std::thread(std::exchange(m_work, nullptr));
        } catch (const std::system_error &) {
            m_work = work;
        }
    }

    void (*m_work)();
    std::thread m_thread;
};
