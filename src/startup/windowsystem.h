// SPDX-License-Identifier: MIT
#pragma once

#include "deadline.h"

namespace WindowSystem {

enum class Platform { Wayland, Other };

// Where the user has not chosen a Qt platform, picks the one whose title bar offers what a fixed
// window should, asking a Wayland compositor by `deadline`, and returns the one Qt will then try
// first. It may set an environment variable: call it before any thread starts.
Platform choose(Deadline deadline);

} // namespace WindowSystem
