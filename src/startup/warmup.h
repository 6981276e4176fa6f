// SPDX-License-Identifier: MIT
#pragma once

#include <system_error>
#include <thread>

// Work that Qt's start does on the main thread but that needs neither Qt nor the display, begun
// on a short-lived thread of its own while Qt loads its platform plugin and connects. join()
// waits for it, at the latest just before Qt would do the work itself, so that Qt finds it done
// and no thread lives past the start. Where no thread can be made, join() does the work itself.
class Warmup
{
public:
    // Fontconfig's configuration and font caches, read at Qt's first font query (not on Windows),
    // and the font set the window draws from; left to join() where `onThread` is false.
    static Warmup fontconfig(bool onThread = true);

    Warmup() = default;
    ~Warmup() { join(); }
    Warmup(const Warmup &) = delete;
    Warmup &operator=(const Warmup &) = delete;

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
        if (!onThread)
            return;
        try {
            m_thread = std::thread(work);
            m_work = nullptr;
        } catch (const std::system_error &) {
        }
    }

    void (*m_work)() = nullptr;
    std::thread m_thread;
};
