// SPDX-License-Identifier: MIT
#include "preference.h"

#include "gtksettings.h"
#include "platformtheme.h"
#include "portal.h"

#include <QtGlobal>

ColorScheme desktopPreference(std::chrono::steady_clock::time_point deadline)
{
    // Elsewhere Qt's own theme serves the desktop, as it would any Qt program.
    if (!PlatformTheme::choose())
        return ColorScheme::Light;
    // As GTK: GTK_THEME over everything; then the desktop's own preference, which GNOME keeps
    // for GTK 4 and the portal, where it states one; then GTK 3's settings.
    if (qEnvironmentVariableIsEmpty("GTK_THEME")) {
        if (const std::optional<ColorScheme> preferred = Portal::preference(deadline))
            return *preferred;
    }
    return GtkSettings::schemeOf(GtkSettings::current());
}
