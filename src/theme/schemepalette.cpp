// SPDX-License-Identifier: MIT
#include "schemepalette.h"

#include <QPalette>

namespace {

// Turns a colour scheme into a complete Qt palette. paletteFor picks one of the constant colour
// tables and paletteOf copies it role by role into a fresh QPalette, so no state is shared between
// calls. The tables are filled by position and every field is a QRgb, so a new or moved field must
// change in all three tables at once: a swapped pair still compiles.
struct Colors {
    QRgb window, windowText, base, alternateBase, text, button, buttonText, highlight, highlightedText;
    QRgb link, linkVisited, toolTipBase, toolTipText, placeholder, disabled;
    QRgb light, midlight, mid, dark, shadow;
};

// Dark as Adwaita's dark variant draws a dialog; the high-contrast pair as GTK's HighContrast and
// HighContrastInverse do: plain black and white, the button set off from the window.
constexpr Colors dark{0x353535, 0xeeeeec, 0x2d2d2d, 0x323232, 0xeeeeec, 0x3a3a3a, 0xeeeeec, 0x15539e, 0xffffff,
                      0x78aeed, 0xd3a3e4, 0x1e1e1e, 0xeeeeec, 0x9a9a98, 0x919190,
                      0x505050, 0x454545, 0x282828, 0x1b1b1b, 0x000000};
constexpr Colors highContrast{0xffffff, 0x000000, 0xffffff, 0xf0f0f0, 0x000000, 0xffffff, 0x000000, 0x000000, 0xffffff,
                              0x0000c8, 0x551a8b, 0xffffff, 0x000000, 0x4d4d4d, 0x595959,
                              0xffffff, 0xffffff, 0x000000, 0x000000, 0x000000};
// Selection swaps the window's pair, black on white here. Shadow is white too, as a black one
// would vanish on the black window.
constexpr Colors highContrastInverse{0x000000, 0xffffff, 0x000000, 0x141414, 0xffffff, 0x1f1f1f, 0xffffff, 0xffffff,
                                     0x000000, 0x9fc5ff, 0xdcbcff, 0x000000, 0xffffff, 0xb3b3b3, 0xa6a6a6,
                                     0xffffff, 0xcccccc, 0x808080, 0x606060, 0xffffff};

QPalette paletteOf(const Colors &c)
{
    QPalette palette;
    // Without a colour group, setColor fills Active, Inactive and Disabled alike. QColor(QRgb)
    // ignores the alpha byte, so 0x353535 comes out opaque.
    const auto set = [&palette](QPalette::ColorRole role, QRgb rgb) { palette.setColor(role, QColor(rgb)); };
    set(QPalette::Window, c.window);
    set(QPalette::WindowText, c.windowText);
    set(QPalette::Base, c.base);
    set(QPalette::AlternateBase, c.alternateBase);
    set(QPalette::Text, c.text);
    set(QPalette::Button, c.button);
    set(QPalette::ButtonText, c.buttonText);
    set(QPalette::BrightText, c.windowText);
    set(QPalette::Highlight, c.highlight);
    set(QPalette::HighlightedText, c.highlightedText);
    set(QPalette::Link, c.link);
    set(QPalette::LinkVisited, c.linkVisited);
    set(QPalette::ToolTipBase, c.toolTipBase);
    set(QPalette::ToolTipText, c.toolTipText);
    set(QPalette::PlaceholderText, c.placeholder);
    set(QPalette::Light, c.light);
    set(QPalette::Midlight, c.midlight);
    set(QPalette::Mid, c.mid);
    set(QPalette::Dark, c.dark);
    set(QPalette::Shadow, c.shadow);
    // Must follow the calls above, which would otherwise overwrite the Disabled group again. Other
    // roles, such as Highlight, look the same when disabled.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(c.disabled));
    return palette;
}

} // namespace

QPalette paletteFor(ColorScheme scheme)
{
    // With no default label, compilers can warn when a new scheme lacks a case.
    switch (scheme) {
    case ColorScheme::Dark:
        return paletteOf(dark);
    case ColorScheme::HighContrast:
        return paletteOf(highContrast);
    case ColorScheme::HighContrastInverse:
        return paletteOf(highContrastInverse);
    case ColorScheme::Light:
        break;
    }
    return QPalette(); // the application's own
}
