// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

class QWidget;

// The start, from main's first line to the first shown window. Made first, it settles the
// environment, then guards the start (StartupGuard) and begins the warm-ups; the application
// object comes next, then connected(), the window, and show(). Every start ends in the window, or
// in one line and status 1 within a bound.
class Start
{
public:
    Start(int argc, char **argv);
    ~Start();
    Start(const Start &) = delete;
    Start &operator=(const Start &) = delete;

    // Right after the application object.
    void connected();
    // Shows the window and waits until the display has it, then hands on what the start held.
    void show(QWidget &window);

private:
    struct Parts; // the platform's
    std::unique_ptr<Parts> m_parts;
};
