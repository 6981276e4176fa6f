// SPDX-License-Identifier: MIT
#include "desktoptheme.h"

#include "preference.h"
#include "schemepalette.h"

#include <QGuiApplication>
#include <QPalette>

namespace {
// What settle() found, for apply(): written once before any thread starts, read once after.
ColorScheme settled = ColorScheme::Light;
} // namespace

namespace DesktopTheme {

void settle(std::chrono::steady_clock::time_point deadline)
{
    settled = desktopPreference(deadline);
}

void apply()
{
    // Light keeps Qt's own palette: the light start draws as it did.
    if (settled != ColorScheme::Light)
        QGuiApplication::setPalette(paletteFor(settled));
}

} // namespace DesktopTheme
