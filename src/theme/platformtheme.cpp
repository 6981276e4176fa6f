// SPDX-License-Identifier: MIT
#include "platformtheme.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QList>

namespace PlatformTheme {

bool choose()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME"))
        return false;
    // The desktops for which Qt 6.4 tries the GTK 3 theme first. Qt looks for a theme plugin
    // under every name it tries before its built-in themes, so asking for its built-in GNOME
    // theme by name would still load the GTK one: only a start that ignores the desktop's
    // settings leaves it out.
    const QList<QByteArray> gtkBased{"GNOME", "X-CINNAMON", "UNITY", "MATE", "XFCE", "LXDE"};
    const QList<QByteArray> desktops = qgetenv("XDG_CURRENT_DESKTOP").toUpper().split(':');
    for (const QByteArray &desktop : desktops) {
        if (gtkBased.contains(desktop)) {
            QGuiApplication::setDesktopSettingsAware(false);
            return true;
        }
    }
    return false;
}

} // namespace PlatformTheme
