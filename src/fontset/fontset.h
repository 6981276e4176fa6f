// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// Fontconfig's fonts cut down to the faces the window draws. Qt registers every font that
// fontconfig lists, and sorts them all for each fallback list: the start grew with the fonts
// installed. Fontconfig only (not on Windows); nothing here makes a Qt object, so that it can
// run on a thread of its own before the application object.
namespace FontSet {

// The families the window may draw with, as the current configuration chooses them: the
// installed faces of the Japanese chain (or, where none is, the face this system likes best for
// the week line), the face the faces' own choice takes for `monthNames` in `language` (a POSIX
// locale name) where the chain's first face lacks a letter of them, and the default sans-serif
// face, for anything else Qt draws.
QStringList windowFamilies(const QStringList &monthNames, const QString &language);

// Leaves only the fonts of `families` in the current configuration, with all of its rules (the
// system's and the user's: hinting, antialiasing, substitutions). Call it before anything else
// uses fontconfig's fonts. Returns false where fontconfig cannot.
bool restrictTo(const QStringList &families);

// Reads fontconfig's configuration and caches, which Qt reads at its first font query, and leaves
// only the fonts of the window's families for this locale's month names; nothing more where
// fontconfig cannot.
void restrictToWindow();

} // namespace FontSet
