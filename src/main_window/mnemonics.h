// SPDX-License-Identifier: MIT
#pragma once

class QAbstractButton;

namespace Mnemonics {

// Underlines `button`'s mnemonic as the desktop shows mnemonics: only while Alt is held on GNOME
// and KDE, where Qt's own styles would underline it always; elsewhere as the style says.
void followDesktop(QAbstractButton *button);

} // namespace Mnemonics
