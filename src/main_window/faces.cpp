// SPDX-License-Identifier: MIT
#include "faces.h"

#include "faces_p.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QStringView>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Faces {

QStringList japaneseFamilies()
{
    // Escapes keep the face's name whatever the source encoding.
    return QStringList{u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF"_s} + Platform::fallbackFamilies();
}

QFont japanese(qreal pointSize, QFont::Weight weight)
{
    QFont font;
    font.setFamilies(japaneseFamilies());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

QFont installed(const QFont &font)
{
    QStringList families = font.families();
    families.removeIf([](const QString &family) { return !QFontDatabase::hasFamily(family); });
    if (families.isEmpty())
        return font;
    QFont narrowed = font;
    narrowed.setFamilies(families);
    return narrowed;
}

QFont covering(const QFont &font, const QStringList &texts, const QString &language)
{
    // Letters, digits and marks; spaces and punctuation are in every face and tell nothing.
    std::vector<char32_t> letters;
    for (const QString &text : texts) {
        for (const char32_t c : QStringView(text).toUcs4()) {
            if (QChar::isLetterOrNumber(c) || QChar::isMark(c))
                letters.push_back(c);
        }
    }
    std::sort(letters.begin(), letters.end());
    letters.erase(std::unique(letters.begin(), letters.end()), letters.end());

    // The face Qt draws with first, before any per-letter fallback.
    const QRawFont first = QRawFont::fromFont(font);
    if (std::all_of(letters.begin(), letters.end(), [&first](char32_t c) { return first.supportsCharacter(c); }))
        return font;
    const QString family = Platform::bestFamilyFor(letters, language);
    if (family.isEmpty())
        return font;
    QFont one = font;
    one.setFamilies({family});
    return one;
}

} // namespace Faces
