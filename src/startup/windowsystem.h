// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

namespace WindowSystem {

// Where the user has not chosen a Qt platform, picks the one whose title bar offers what a fixed
// window should, asking a Wayland compositor by `deadline`. It may set the environment: call it
// before any thread starts.
void choose(std::chrono::steady_clock::time_point deadline);

} // namespace WindowSystem
