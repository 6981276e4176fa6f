// SPDX-License-Identifier: MIT
#pragma once

#include "environment.h"
#include "startupguard.h"
#include "warmup.h"

#include <memory>

class QAbstractNativeEventFilter;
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
    // In this order: the environment is final before the guard and the warm-ups start threads.
    StartEnvironment m_environment;
    StartupGuard m_guard;
    Warmup m_graphics;
    Warmup m_fontconfig;
    std::unique_ptr<QAbstractNativeEventFilter> m_destroyWatcher;
};
