// SPDX-License-Identifier: MIT
#include "gtksettings.h"

#include <QByteArrayList>
#include <QFile>
#include <QtGlobal>

namespace GtkSettings {

// Works out GTK 3's theme from the environment and settings files, and turns it into a colour
// scheme. A non-empty GTK_THEME decides alone; otherwise the settings files are folded one after
// another into a single Theme, so a later file overrides just the keys it sets. The scheme then
// comes from the theme's name together with its dark preference, with high contrast tested first.
Theme fromVariable(QByteArrayView value)
{
    // The last colon splits the value: "Adwaita:dark" gives the name "Adwaita" and prefers dark,
    // while any other variant leaves that off.
    const qsizetype colon = value.lastIndexOf(':');
    if (colon < 0)
        return {value.toByteArray(), false};
    return {value.first(colon).toByteArray(), value.sliced(colon + 1) == "dark"};
}

Theme readIni(QByteArrayView contents, Theme theme)
{
    bool inSettings = false;
    for (const QByteArray &rawLine : contents.toByteArray().split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            // Any other group header switches reading off again until the next [Settings].
            inSettings = line == "[Settings]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inSettings || line.startsWith('#') || equals < 0)
            continue;
        const QByteArray key = line.first(equals).trimmed();
        QByteArray value = line.sliced(equals + 1).trimmed();
        // Many files quote the name, as GTK 2's gtkrc did.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.sliced(1, value.size() - 2);
        if (key == "gtk-theme-name")
            theme.name = value;
        else if (key == "gtk-application-prefer-dark-theme")
            theme.preferDark = value == "1" || value == "true";
    }
    return theme;
}

ColorScheme schemeOf(const Theme &theme)
{
    // Lower case lets "HighContrast" and "highcontrast" match alike.
    const QByteArray name = theme.name.toLower();
    if (name == "highcontrastinverse")
        return ColorScheme::HighContrastInverse;
    if (name == "highcontrast")
        return theme.preferDark ? ColorScheme::HighContrastInverse : ColorScheme::HighContrast;
    if (theme.preferDark)
        return ColorScheme::Dark;
    // Adwaita-dark, Arc-Dark, Mint-Y-Dark-Aqua; not Arc-Darker, whose windows are light.
    QByteArray words = name;
    words.replace('_', '-').replace(' ', '-').replace('.', '-');
    return words.split('-').contains("dark") ? ColorScheme::Dark : ColorScheme::Light;
}

Theme current()
{
    if (const QByteArray variable = qgetenv("GTK_THEME"); !variable.isEmpty())
        return fromVariable(variable);
    // GTK's order: its own data folder, its system folder, XDG_CONFIG_DIRS from the last, the user's.
    QByteArrayList files{"/usr/share/gtk-3.0/settings.ini", "/etc/gtk-3.0/settings.ini"};
    QByteArray configDirs = qgetenv("XDG_CONFIG_DIRS");
    if (configDirs.isEmpty())
        configDirs = "/etc/xdg";
    // The first directory listed matters most, so it has to be read last: "/a:/b" reads /b and
    // then /a. Relative entries are skipped.
    const QByteArrayList dirs = configDirs.split(':');
    for (auto dir = dirs.crbegin(); dir != dirs.crend(); ++dir) {
        if (dir->startsWith('/'))
            files.append(*dir + "/gtk-3.0/settings.ini");
    }
    QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    // An unset, empty or relative XDG_CONFIG_HOME falls back to .config in the home folder.
    if (!configHome.startsWith('/'))
        configHome = qgetenv("HOME") + "/.config";
    files.append(configHome + "/gtk-3.0/settings.ini");

    Theme theme;
    for (const QByteArray &path : std::as_const(files)) {
        QFile file(QFile::decodeName(path));
        // A file that cannot be opened leaves the theme as the earlier files made it.
        if (file.open(QIODevice::ReadOnly))
            theme = readIni(file.readAll(), theme);
    }
    return theme;
}

} // namespace GtkSettings
