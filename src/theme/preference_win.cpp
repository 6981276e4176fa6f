// SPDX-License-Identifier: MIT
#include "preference.h"

ColorScheme desktopPreference(std::chrono::steady_clock::time_point)
{
    // Qt's Windows platform follows the system's colours itself.
    return ColorScheme::Light;
}
