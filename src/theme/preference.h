// SPDX-License-Identifier: MIT
#pragma once

#include "colorscheme.h"

#include <chrono>

// The scheme the desktop asks this window for, Light where it asks for none that Qt would not
// draw by itself. Before the application object: it may keep Qt's desktop theme out.
ColorScheme desktopPreference(std::chrono::steady_clock::time_point deadline);
