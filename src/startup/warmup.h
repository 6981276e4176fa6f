// SPDX-License-Identifier: MIT
#pragma once

#include <thread>

// Work that Qt's start does on the main thread but that needs neither Qt nor the display, begun
// before the application object on a short-lived thread of its own. join() waits for it, at the
// latest just before Qt would do the work itself, so that Qt finds it done and no thread lives
// past the start. Where Qt does not do the work, nothing starts.
class Warmup
{
public:
    // Fontconfig's configuration and font caches, read at Qt's first font query (not on Windows).
    static Warmup fontconfig();
    // The EGL driver, which Qt 6.4 loads at the first show on Wayland to decide whether it may
    // draw the title bar, even for a window it paints in shared memory. Only for Wayland.
    static Warmup graphics();

    Warmup() = default;
    ~Warmup() { join(); }
    Warmup(const Warmup &) = delete;
    Warmup &operator=(const Warmup &) = delete;

    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    explicit Warmup(void (*work)())
        : m_thread(work)
    {
    }

    std::thread m_thread;
};
