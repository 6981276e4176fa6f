// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

class QWidget;

namespace Runtime {

// Runs one event handler. A run-time error it raises is handled nowhere in
// the program: show the standard message, then end the process with status 1.
void raiseEvent(QWidget *form, const std::function<void()> &handler);

} // namespace Runtime
