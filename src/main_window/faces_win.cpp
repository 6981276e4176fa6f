// SPDX-License-Identifier: MIT
#include "faces_p.h"

#include <QFontDatabase>
#include <QRawFont>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Faces::Platform {

QStringList fallbackFamilies()
{
    // Yu Gothic UI is on every Windows 10 and 11, with a real bold: without it Qt would take
    // kana and kanji from its own fallbacks, which end at a Ming serif.
    return {u"Yu Gothic UI"_s, u"Noto Sans CJK JP"_s};
}

QString bestFamilyFor(const std::vector<char32_t> &letters, const QString &language)
{
    // Windows' font database knows no languages: the user's interface face first, then every
    // other face, each taken only if it has all the letters.
    Q_UNUSED(language);
    QStringList candidates = QFontDatabase::families();
    candidates.prepend(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    for (const QString &family : std::as_const(candidates)) {
        // Vertical variants ("@MS Gothic") and the application's own faces are no choice.
        if (family.startsWith(u'@') || QFontDatabase::isPrivateFamily(family))
            continue;
        const QRawFont face = QRawFont::fromFont(QFont(family));
        if (std::all_of(letters.begin(), letters.end(), [&face](char32_t c) { return face.supportsCharacter(c); }))
            return family;
    }
    return {};
}

} // namespace Faces::Platform
