// SPDX-License-Identifier: MIT
#pragma once

namespace WindowSystem {

// Where the user has not chosen a Qt platform, picks the one whose title bar offers
// what a fixed window should. It may set an environment variable: call it before the
// application object and before threads that read the environment (the fontconfig warm-up).
void choose();

} // namespace WindowSystem
