// SPDX-License-Identifier: MIT
#include "faces_p.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QSet>

#include <windows.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Faces::Platform {

QStringList fallbackFamilies()
{
    // Yu Gothic UI is on every Windows 10 and 11, with a real bold: without it Qt would take
    // kana and kanji from its own fallbacks, which end at a Ming serif.
    return {u"Yu Gothic UI"_s, u"Noto Sans CJK JP"_s};
}

bool isInstalled(const QString &family)
{
    // Windows' font database also finds a face by its localized names ("ＭＳ Ｐゴシック").
    return QFontDatabase::hasFamily(family);
}

// The families Windows classes as sans serif (FF_SWISS). Qt's font database keeps no such class.
static QSet<QString> sansFamilies()
{
    QSet<QString> families;
    LOGFONTW all = {};
    all.lfCharSet = DEFAULT_CHARSET;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(
        screen, &all,
        [](const LOGFONTW *font, const TEXTMETRICW *, DWORD, LPARAM found) -> int {
            if ((font->lfPitchAndFamily & 0xF0) == FF_SWISS)
                reinterpret_cast<QSet<QString> *>(found)->insert(QString::fromWCharArray(font->lfFaceName));
            return 1;
        },
        reinterpret_cast<LPARAM>(&families), 0);
    ReleaseDC(nullptr, screen);
    return families;
}

QString bestFamilyFor(const std::vector<char32_t> &letters, const QString &language)
{
    // Windows' font database knows no languages: the user's interface face first, then Segoe UI
    // (Latin, Greek, Cyrillic and Vietnamese on every Windows 10 and 11), then every other face,
    // each taken only if it has all the letters. A sans face first, beside the sans week line;
    // a serif one only where no sans face has them.
    Q_UNUSED(language);
    QStringList candidates = QFontDatabase::families();
    candidates.prepend(u"Segoe UI"_s);
    candidates.prepend(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    const auto covers = [&letters](const QString &family) {
        // Vertical variants ("@MS Gothic") and the application's own faces are no choice.
        if (family.startsWith(u'@') || QFontDatabase::isPrivateFamily(family) || !isInstalled(family))
            return false;
        const QRawFont face = QRawFont::fromFont(QFont(family));
        return std::all_of(letters.begin(), letters.end(), [&face](char32_t c) { return face.supportsCharacter(c); });
    };
    const QSet<QString> sans = sansFamilies();
    for (const QString &family : std::as_const(candidates)) {
        if (sans.contains(family) && covers(family))
            return family;
    }
    for (const QString &family : std::as_const(candidates)) {
        if (covers(family))
            return family;
    }
    return {};
}

} // namespace Faces::Platform
