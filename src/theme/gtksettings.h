// SPDX-License-Identifier: MIT
#pragma once

#include "colorscheme.h"

#include <QByteArray>
#include <QByteArrayView>

// What GTK 3 itself would draw with, read without GTK: the theme and its variant as GTK_THEME
// names them ("Adwaita:dark"), else as GTK's settings.ini files set them.
namespace GtkSettings {

struct Theme {
    QByteArray name = "Adwaita";
    bool preferDark = false;
};

// GTK_THEME's value: a theme name, and after a colon its variant.
Theme fromVariable(QByteArrayView value);
// `theme` with what one settings.ini sets in its [Settings] group.
Theme readIni(QByteArrayView contents, Theme theme);
// The scheme a theme draws: by its name (HighContrast, HighContrastInverse, a name with the word
// "dark") and its variant.
ColorScheme schemeOf(const Theme &theme);

// GTK_THEME where it is set, else every settings.ini GTK reads, the user's last.
Theme current();

} // namespace GtkSettings
