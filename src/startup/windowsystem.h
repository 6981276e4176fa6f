// SPDX-License-Identifier: MIT
#pragma once

namespace WindowSystem {

// Where the user has not chosen a Qt platform, picks the one whose title bar offers what a fixed
// window should. It may set the environment: call it before any thread starts.
void choose();

} // namespace WindowSystem
