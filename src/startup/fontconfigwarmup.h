// SPDX-License-Identifier: MIT
#pragma once

#include <thread>

// Half of a Qt window's way to its first painted frame on X11 and Wayland is fontconfig reading
// its configuration and font list, work that does not need the display. Made just before the
// application object, this starts that work on a short-lived thread while Qt connects to the
// display; join() right after the application object waits for it, so that Qt's first font query
// finds fontconfig ready and no thread lives past the start. Where Qt does not use fontconfig
// (Windows), it does nothing.
class FontconfigWarmup
{
public:
    FontconfigWarmup();
    ~FontconfigWarmup() { join(); }
    FontconfigWarmup(const FontconfigWarmup &) = delete;
    FontconfigWarmup &operator=(const FontconfigWarmup &) = delete;

    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};
