// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

class QWidget;

// The start, from main's first line to the window the display has. Made first, before any thread,
// it settles the environment; the application object comes next, then connected(), the window,
// and show(). A start that fails ends with status 1 and nuvrel's own line last on stderr; one that
// waits on something silent ends so within a bound.
class Start
{
public:
    Start(int argc, char **argv);
    ~Start();
    Start(const Start &) = delete;
    Start &operator=(const Start &) = delete;

    // Right after the application object.
    void connected();
    // Shows the window; the start ends once the display has answered after it.
    void show(QWidget &window);

private:
    struct Parts; // the platform's
    std::unique_ptr<Parts> m_parts;
};
