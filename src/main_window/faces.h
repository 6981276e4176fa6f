// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QStringList>

// The window's faces: "ＭＳ Ｐゴシック" where it is installed, else a proportional Japanese
// sans face of this platform, at the sizes and weights the window was designed with.
namespace Faces {

// The Japanese faces, best first.
QStringList japaneseFamilies();

// That chain at a size and weight: upright, not underlined, not struck through.
QFont japanese(qreal pointSize, QFont::Weight weight);

// `font` asking only for those of its families that are installed, in their order; as it is
// where none is. Drawn the same: Qt too takes the first installed one. But for a first family
// it does not find, Qt 6.4 first has fontconfig sort every installed font (FcFontSort), once
// per script, for a fallback list it then does not use.
QFont installed(const QFont &font);

// The font to draw `texts`, month names, in, one face for every word of them: `font` itself
// where the face it draws with has every letter in its own width, else `font` in the one sans
// face this system likes best for all those letters in `language` (a POSIX locale name or BCP 47
// tag, empty when unknown), a serif only where no sans has them; where that face lacks a digit,
// the comma or the space of a date, `font`'s own faces follow it for them.
QFont covering(const QFont &font, const QStringList &texts, const QString &language);

} // namespace Faces
