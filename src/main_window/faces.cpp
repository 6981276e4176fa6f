// SPDX-License-Identifier: MIT
#include "faces.h"

#include "faces_p.h"

#include <QRawFont>
#include <QStringView>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Faces {

namespace {

// What a date sets around a month name: the day's digits, a comma and a space.
constexpr char16_t dateAround[] = u"0123456789, ";

// Scripts whose letters are one em wide in every face that has them.
bool isWide(char32_t c)
{
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
    case QChar::Script_Yi:
        return true;
    default:
        return false;
    }
}

// `face` has every one of `letters`, each in its own width: IPAPGothic and Takao have Greek
// and Cyrillic too, but in full-width forms, one em each, as if set in a grid.
bool drawsAll(QRawFont face, const std::vector<char32_t> &letters)
{
    if (!std::all_of(letters.begin(), letters.end(), [&face](char32_t c) { return face.supportsCharacter(c); }))
        return false;
    // In the face's own units: hinting rounds advances at the label's small size. A proportional
    // face has a few letters near one em too (Noto Sans CJK JP's Ю, Щ): full-width forms are
    // where most letters are.
    face.setPixelSize(face.unitsPerEm());
    qsizetype proportional = 0;
    qsizetype fullWidth = 0;
    for (const char32_t c : letters) {
        if (isWide(c))
            continue;
        const QList<QPointF> advances = face.advancesForGlyphIndexes(
            face.glyphIndexesForString(QString::fromUcs4(&c, 1)), QRawFont::UseDesignMetrics);
        if (advances.isEmpty())
            continue;
        if (std::abs(advances.first().x() - face.unitsPerEm()) <= 0.01 * face.unitsPerEm())
            ++fullWidth;
        else
            ++proportional;
    }
    return fullWidth <= proportional;
}

} // namespace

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
    families.removeIf([](const QString &family) { return !Platform::isInstalled(family); });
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
    if (drawsAll(QRawFont::fromFont(font), letters))
        return font;
    const QString family = Platform::bestFamilyFor(letters, language);
    if (family.isEmpty())
        return font;
    QFont one = font;
    one.setFamilies({family});
    // The date's day, comma and space come from that face where it has them all, else from the
    // same faces as the week line's digits, never from a fallback of the system's. Only then:
    // Qt takes a later family first for a script whose writing system its font database does
    // not list for that face (Wine's C059 for Greek).
    const QRawFont chosen = QRawFont::fromFont(one);
    if (!std::all_of(std::begin(dateAround), std::end(dateAround) - 1,
                     [&chosen](char16_t c) { return chosen.supportsCharacter(QChar(c)); }))
        one.setFamilies(QStringList{family} + font.families());
    return one;
}

} // namespace Faces
