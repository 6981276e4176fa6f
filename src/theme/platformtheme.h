// SPDX-License-Identifier: MIT
#pragma once

// On a GTK-based desktop (GNOME and others) Qt 6.4 loads its GTK 3 platform theme, which
// initializes GTK: most of the start, and 13 MB. For this window it gives nothing the desktop
// theme does not give more cheaply (DesktopTheme): the window sets its own faces and opens no file
// dialog or menu. What it does give is the desktop's interface font and icon theme to the run-time
// error's message box; without the theme that box takes Qt's own (Sans Serif 9 and Qt's built-in
// icon), as on any other desktop.
namespace PlatformTheme {

// Keeps Qt from the desktop's theme where XDG_CURRENT_DESKTOP names a desktop that Qt would
// serve with the GTK 3 theme and the user has not chosen a theme (QT_QPA_PLATFORMTHEME); returns
// whether it did. Call it before the application object.
bool choose();

} // namespace PlatformTheme
