// SPDX-License-Identifier: MIT
#include "fontset.h"

#include "faces.h"
#include "faces_p.h"

#include <fontconfig/fontconfig.h>

#include <QStringView>

#include <algorithm>
#include <memory>

namespace {

using Pattern = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;

bool hasFamily(const QString &family)
{
    FcFontSet *fonts = FcConfigGetFonts(nullptr, FcSetSystem);
    const QByteArray name = family.toUtf8();
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8 *found = nullptr;
        for (int id = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, id, &found) == FcResultMatch; ++id) {
            if (FcStrCmpIgnoreCase(found, reinterpret_cast<const FcChar8 *>(name.constData())) == 0)
                return true;
        }
    }
    return false;
}

// The family fontconfig matches first for sans-serif, in `language` or, where empty, its default.
QString sansFamily(const QByteArray &language)
{
    const Pattern pattern(FcNameParse(reinterpret_cast<const FcChar8 *>("sans-serif")), FcPatternDestroy);
    if (!language.isEmpty())
        FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8 *>(language.constData()));
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const Pattern match(FcFontMatch(nullptr, pattern.get(), &result), FcPatternDestroy);
    FcChar8 *family = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char *>(family));
}

std::vector<char32_t> sortedUnique(std::vector<char32_t> letters)
{
    std::sort(letters.begin(), letters.end());
    letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
    return letters;
}

QByteArray xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

namespace FontSet {

QStringList windowFamilies(const QStringList &monthNames, const QString &language)
{
    QStringList families;
    for (const QString &family : Faces::japaneseFamilies()) {
        if (hasFamily(family))
            families.append(family);
    }
    // The month names' letters, digits and marks, and with the date's digits and comma too: the
    // window asks the faces' own choice for one of the two.
    std::vector<char32_t> letters;
    for (const QString &name : monthNames) {
        for (const char32_t c : QStringView(name).toUcs4()) {
            if (QChar::isLetterOrNumber(c) || QChar::isMark(c))
                letters.push_back(c);
        }
    }
    std::vector<char32_t> withDigits = letters;
    for (const char32_t c : U"0123456789,")
        if (c)
            withDigits.push_back(c);
    for (const std::vector<char32_t> &set : {sortedUnique(letters), sortedUnique(withDigits)})
        families.append(Faces::Platform::bestFamilyFor(set, language));
    families.append(sansFamily({}));
    families.append(sansFamily("en"));
    families.removeAll(QString());
    families.removeDuplicates();
    return families;
}

bool restrictTo(const QStringList &families)
{
    if (families.isEmpty())
        return false;
    FcConfig *config = FcConfigCreate();
    if (!config)
        return false;
    // The same files as the current configuration (FONTCONFIG_FILE's, where set), then a rule that
    // lets only these families' fonts in as the caches are read.
    QByteArray select = "<?xml version=\"1.0\"?>\n<fontconfig><selectfont><acceptfont>";
    for (const QString &family : families)
        select += "<pattern><patelt name=\"family\"><string>" + xmlEscaped(family) + "</string></patelt></pattern>";
    select += "</acceptfont><rejectfont><pattern/></rejectfont></selectfont></fontconfig>";
    const bool made = FcConfigParseAndLoad(config, nullptr, FcTrue)
        && FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8 *>(select.constData()), FcTrue)
        && FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
    FcConfigDestroy(config); // the current configuration keeps its own reference
    return made;
}

} // namespace FontSet
