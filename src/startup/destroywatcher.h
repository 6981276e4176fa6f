// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

class QAbstractNativeEventFilter;
class QWidget;

// Another X client can destroy our window (XDestroyWindow, `xdotool windowclose`). Qt keeps running
// without it; the watcher this returns ends the event loop instead, as closing does. Other window
// systems end the application with its last window themselves: there it returns none.
std::unique_ptr<QAbstractNativeEventFilter> watchForDestruction(const QWidget &window);
