// SPDX-License-Identifier: MIT
#pragma once

namespace WindowSystem {

enum class Platform { Wayland, Other };

// Where the user has not chosen a Qt platform, picks the one whose title bar offers
// what a fixed window should, and returns the one Qt will then try first. It may set an
// environment variable: call it before the application object and before threads that read
// the environment (the warm-ups).
Platform choose();

} // namespace WindowSystem
