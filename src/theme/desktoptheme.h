// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

// The desktop's light, dark or high-contrast preference, followed on GNOME and the GTK-based
// desktops (Xfce, Cinnamon, MATE, Unity, LXDE), where Qt's own GTK 3 theme would cost most of the
// start: the preference is read cheaply and Qt given a palette for it. Elsewhere, and where the
// user has chosen a Qt theme, Qt's own behaviour stays.
namespace DesktopTheme {

// Before the application object and before any thread: keeps Qt's GTK 3 theme out and reads the
// preference (GTK_THEME, the desktop portal's, GTK's settings.ini), any bus call bounded by
// `deadline`.
void settle(std::chrono::steady_clock::time_point deadline);

// Right after the application object, before the window: gives Qt what settle() found.
void apply();

} // namespace DesktopTheme
