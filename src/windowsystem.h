// SPDX-License-Identifier: MIT
#pragma once

namespace WindowSystem {

// Call before the application object exists: where the user has not chosen a Qt
// platform, picks the one whose title bar offers what a fixed window should.
void choose();

} // namespace WindowSystem
