// SPDX-License-Identifier: MIT
#pragma once

#include "colorscheme.h"

#include <chrono>
#include <optional>

// The desktop's own preference, where a freedesktop portal runs on the session bus: its
// org.freedesktop.appearance color-scheme, and GNOME's high-contrast setting and GTK 3 theme,
// which GTK's portal passes on. A portal that is not running is not started: a desktop that wants one has it running.
namespace Portal {

// The scheme the desktop prefers; none where it prefers none, or no portal answers by `deadline`
// (which a line on stderr says).
std::optional<ColorScheme> preference(std::chrono::steady_clock::time_point deadline);

} // namespace Portal
