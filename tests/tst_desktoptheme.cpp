// SPDX-License-Identifier: MIT
#include "gtksettings.h"
#include "schemepalette.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTest>

#include <cmath>
#include <span>

using namespace Qt::StringLiterals;

// Checks how GTK theme settings become a colour scheme, and whether the palette built for each
// scheme is readable. Theme text, from a variable or from settings files, is parsed into a
// GtkSettings::Theme, and schemeOf turns that into the ColorScheme compared with the row's. The
// palette test starts from a ColorScheme instead and measures the contrast of paletteFor's
// colours. The metatype declaration lets ColorScheme travel through the QTest data columns. The
// tests share no state, so they can run in any order.
Q_DECLARE_METATYPE(ColorScheme)

namespace {

// WCAG 2's relative luminance and contrast ratio.
double luminance(const QColor &color)
{
    // Undoes the sRGB gamma, since luminance is a weighted sum of linear light: a channel of 0.5
    // becomes about 0.214. The weights below add up to 1, so white gives 1 and black 0.
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    // The lighter colour goes on top of the fraction, so the order of the arguments doesn't
    // matter. Results run from 1 for equal colours to 21 for black and white (1.05 / 0.05).
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data. QFETCH looks
// columns up by name and type, so both must match addColumn.
class TestDesktopTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void themeScheme_data();
    void themeScheme();
    void settingsFiles_data();
    void settingsFiles();
    void readableText_data();
    void readableText();
};

void TestDesktopTheme::themeScheme_data()
{
    QTest::addColumn<QByteArray>("gtkTheme");
    QTest::addColumn<ColorScheme>("scheme");
    QTest::newRow("Adwaita") << "Adwaita"_ba << ColorScheme::Light;
    QTest::newRow("Adwaita:dark") << "Adwaita:dark"_ba << ColorScheme::Dark;
    QTest::newRow("Adwaita:light") << "Adwaita:light"_ba << ColorScheme::Light;
    QTest::newRow("Adwaita-dark") << "Adwaita-dark"_ba << ColorScheme::Dark;
    QTest::newRow("Arc-Dark") << "Arc-Dark"_ba << ColorScheme::Dark;
    // "Dark" counts only as a whole word, so a plain substring search would fail here and on
    // Darkroom.
    QTest::newRow("Arc-Darker, light windows") << "Arc-Darker"_ba << ColorScheme::Light;
    QTest::newRow("Mint-Y-Dark-Aqua") << "Mint-Y-Dark-Aqua"_ba << ColorScheme::Dark;
    QTest::newRow("Yaru_dark") << "Yaru_dark"_ba << ColorScheme::Dark;
    QTest::newRow("Darkroom, no word dark") << "Darkroom"_ba << ColorScheme::Light;
    QTest::newRow("HighContrast") << "HighContrast"_ba << ColorScheme::HighContrast;
    QTest::newRow("HighContrast:dark") << "HighContrast:dark"_ba << ColorScheme::HighContrastInverse;
    QTest::newRow("HighContrastInverse") << "HighContrastInverse"_ba << ColorScheme::HighContrastInverse;
}

void TestDesktopTheme::themeScheme()
{
    QFETCH(QByteArray, gtkTheme);
    QFETCH(ColorScheme, scheme);
    QCOMPARE(GtkSettings::schemeOf(GtkSettings::fromVariable(gtkTheme)), scheme);
}

void TestDesktopTheme::settingsFiles_data()
{
    // The files as GTK reads them, the system's first and the user's last.
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<ColorScheme>("scheme");
    // With no file read, a default-constructed Theme has to mean Light.
    QTest::newRow("none") << QByteArrayList{} << ColorScheme::Light;
    QTest::newRow("prefer dark 1") << QByteArrayList{"[Settings]\ngtk-application-prefer-dark-theme=1\n"}
                                   << ColorScheme::Dark;
    QTest::newRow("prefer dark true, spaced")
        << QByteArrayList{"[Settings]\ngtk-application-prefer-dark-theme = true\n"} << ColorScheme::Dark;
    QTest::newRow("prefer dark 0") << QByteArrayList{"[Settings]\ngtk-application-prefer-dark-theme=0\n"}
                                   << ColorScheme::Light;
    QTest::newRow("dark theme name") << QByteArrayList{"[Settings]\ngtk-theme-name=Adwaita-dark\n"}
                                     << ColorScheme::Dark;
    QTest::newRow("quoted theme name") << QByteArrayList{"[Settings]\ngtk-theme-name=\"Adwaita-dark\"\n"}
                                       << ColorScheme::Dark;
    QTest::newRow("in another group") << QByteArrayList{"[Other]\ngtk-theme-name=Adwaita-dark\n"}
                                      << ColorScheme::Light;
    QTest::newRow("commented out") << QByteArrayList{"[Settings]\n#gtk-theme-name=Adwaita-dark\n"}
                                   << ColorScheme::Light;
    QTest::newRow("high contrast") << QByteArrayList{"[Settings]\ngtk-theme-name=HighContrast\n"}
                                   << ColorScheme::HighContrast;
    QTest::newRow("high contrast, prefer dark")
        << QByteArrayList{"[Settings]\ngtk-theme-name=HighContrast\ngtk-application-prefer-dark-theme=1\n"}
        << ColorScheme::HighContrastInverse;
    QTest::newRow("user's light over the system's dark")
        << QByteArrayList{"[Settings]\ngtk-theme-name=Adwaita-dark\n", "[Settings]\ngtk-theme-name=Adwaita\n"}
        << ColorScheme::Light;
    // The second file names no theme, so readIni must keep the HighContrast it was handed and add
    // only the dark preference.
    QTest::newRow("user's prefer dark with the system's theme")
        << QByteArrayList{"[Settings]\ngtk-theme-name=HighContrast\n",
                          "[Settings]\ngtk-application-prefer-dark-theme=1\n"}
        << ColorScheme::HighContrastInverse;
}

void TestDesktopTheme::settingsFiles()
{
    QFETCH(QByteArrayList, files);
    QFETCH(ColorScheme, scheme);
    GtkSettings::Theme theme;
    // Each result is fed into the next call, so a later file overrides only the keys it sets.
    for (const QByteArray &file : std::as_const(files))
        theme = GtkSettings::readIni(file, theme);
    QCOMPARE(GtkSettings::schemeOf(theme), scheme);
}

void TestDesktopTheme::readableText_data()
{
    QTest::addColumn<ColorScheme>("scheme");
    QTest::newRow("light") << ColorScheme::Light;
    QTest::newRow("dark") << ColorScheme::Dark;
    QTest::newRow("high contrast") << ColorScheme::HighContrast;
    QTest::newRow("high contrast inverse") << ColorScheme::HighContrastInverse;
}

void TestDesktopTheme::readableText()
{
    QFETCH(ColorScheme, scheme);
    const QPalette palette = paletteFor(scheme);
    // Keep the window and button pairs first: the light scheme is checked on the first two entries
    // only, the other schemes on all eight.
    const struct {
        QPalette::ColorRole text, background;
    } pairs[] = {{QPalette::WindowText, QPalette::Window}, {QPalette::ButtonText, QPalette::Button},
                 {QPalette::Text, QPalette::Base}, {QPalette::Text, QPalette::AlternateBase},
                 {QPalette::HighlightedText, QPalette::Highlight}, {QPalette::ToolTipText, QPalette::ToolTipBase},
                 {QPalette::Link, QPalette::Base}, {QPalette::LinkVisited, QPalette::Base}};
    // The window draws the first two; Qt's own light palette is Qt's choice for the rest (its white
    // on Fusion's blue highlight is 3.7:1), the others are ours.
    const auto drawn = std::span(pairs).first(scheme == ColorScheme::Light ? 2 : std::size(pairs));
    // The Disabled group is not checked.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (const auto &pair : drawn) {
            const double ratio = contrast(palette.color(group, pair.text), palette.color(group, pair.background));
            // 4.5:1 is WCAG's AA minimum for normal text. The message rounds to two decimals, so a
            // failing 4.496 is printed as 4.50.
            QVERIFY2(ratio >= 4.5, qPrintable(u"%1 on %2: %3:1"_s.arg(palette.color(group, pair.text).name(),
                                                                      palette.color(group, pair.background).name())
                                                  .arg(ratio, 0, 'f', 2)));
        }
    }
    const bool dark = scheme == ColorScheme::Dark || scheme == ColorScheme::HighContrastInverse;
    // Comparing two booleans checks both directions: dark schemes need a window below 0.2, the
    // others one at 0.2 or above. Mid grey #808080, at about 0.216, counts as light.
    QCOMPARE(luminance(palette.color(QPalette::Window)) < 0.2, dark);
    // High contrast has to reach WCAG's stricter AAA ratio of 7:1, for window text alone.
    if (scheme == ColorScheme::HighContrast || scheme == ColorScheme::HighContrastInverse)
        QVERIFY(contrast(palette.color(QPalette::WindowText), palette.color(QPalette::Window)) >= 7);
}

// The Q_OBJECT class is defined in a .cpp file, so moc's output has to be included after it.
QTEST_MAIN(TestDesktopTheme)
#include "tst_desktoptheme.moc"
