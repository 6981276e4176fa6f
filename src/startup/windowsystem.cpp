// SPDX-License-Identifier: MIT
#include "windowsystem.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

void WindowSystem::choose()
{
    // The user's choice stands; without XWayland there is nothing to choose from, and a socket
    // handed down by the parent serves one connection only: Qt's.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return;
    // GNOME's shell draws no title bar for a Wayland client, and Qt 6.4 then draws its own: a
    // maximize box whatever the window's flags, and the title in the face fontconfig gives "Sans
    // Serif" for Japanese, a monospace one where VL Gothic is installed. For an X window the shell
    // draws the bar and honours the flags, at the cost of sharpness where it scales X windows up.
    const QList<QByteArray> desktops = qgetenv("XDG_CURRENT_DESKTOP").toUpper().split(':');
    if (desktops.contains("GNOME") || desktops.contains("PANTHEON"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}
