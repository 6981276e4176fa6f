// SPDX-License-Identifier: MIT
#include "faces_p.h"

#include <QFontDatabase>
#include <QRegularExpression>

#include <fontconfig/fontconfig.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace Faces::Platform {

namespace {

// Fontconfig has no property for a face's style: the families that ship a face for each
// script say it in their names ("Noto Serif Tibetan", "DejaVu Serif"), and a "Sans Serif"
// is a sans.
bool isSerif(const QString &family)
{
    return family.contains(u"Serif"_s) && !family.contains(u"Sans"_s);
}

QString firstFamily(const FcPattern *font)
{
    FcChar8 *family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char *>(family));
}

// The same face of the same file.
bool sameFace(const FcPattern *a, const FcPattern *b)
{
    FcChar8 *fileA = nullptr;
    FcChar8 *fileB = nullptr;
    int indexA = 0;
    int indexB = 0;
    return FcPatternGetString(a, FC_FILE, 0, &fileA) == FcResultMatch
        && FcPatternGetString(b, FC_FILE, 0, &fileB) == FcResultMatch && FcStrCmp(fileA, fileB) == 0
        && FcPatternGetInteger(a, FC_INDEX, 0, &indexA) == FcPatternGetInteger(b, FC_INDEX, 0, &indexB)
        && indexA == indexB;
}

} // namespace

QStringList fallbackFamilies()
{
    // Noto Sans CJK JP has a real bold and proportional Latin, Greek and Cyrillic; VL PGothic
    // proportional letters but no bold; IPAPGothic and Takao draw Greek and Cyrillic full-width.
    return {u"Noto Sans CJK JP"_s, u"VL PGothic"_s, u"IPAPGothic"_s, u"TakaoPGothic"_s};
}

bool isInstalled(const QString &family)
{
    // The font database's own list: for a name it lacks, hasFamily() has fontconfig apply every
    // rule of the configuration to find an alias, about a million instructions a name, and Qt's
    // matching takes no such alias.
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

QString bestFamilyFor(const std::vector<char32_t> &letters, const QString &language)
{
    const std::unique_ptr<FcCharSet, decltype(&FcCharSetDestroy)> needed(FcCharSetCreate(), FcCharSetDestroy);
    for (const char32_t c : letters)
        FcCharSetAddChar(needed.get(), c);

    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>("sans-serif"));
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, needed.get());
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    // Given explicitly: FcDefaultSubstitute would take the process's FC_LANG or LANG instead.
    // Only a name fontconfig takes for a language (two or three letters, a territory of two or
    // three, a codeset or modifier; "C.UTF-8" as English): of any other it warns on stderr.
    static const QRegularExpression languageName(u"^(C\\.|[A-Za-z]{2,3}([_-][A-Za-z0-9]{2,3})?([.@]|$))"_s);
    const QByteArray posix = language.toLatin1();
    if (languageName.match(language).hasMatch()) {
        if (FcChar8 *lang = FcLangNormalize(reinterpret_cast<const FcChar8 *>(posix.constData()))) {
            FcPatternAddString(pattern.get(), FC_LANG, lang);
            FcStrFree(lang);
        }
    }
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());

    // Fontconfig's own match among the fonts with every letter, the sans ones first: it scores
    // every font as a sort does, but sorting them all took over twice as long (bestFamilyFor
    // 16.0 M instructions against 6.0 M, with 1,704 fonts). The score knows only the faces
    // fontconfig's configuration names (DejaVu, Noto Sans...): per-script faces such as Noto Sans
    // and Noto Serif Sinhala tie, so the sans comes from keeping the serifs apart.
    using Fonts = std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)>;
    const Fonts sans(FcFontSetCreate(), FcFontSetDestroy);
    const Fonts serif(FcFontSetCreate(), FcFontSetDestroy);
    for (const FcSetName name : {FcSetSystem, FcSetApplication}) {
        const FcFontSet *fonts = FcConfigGetFonts(nullptr, name);
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            FcCharSet *has = nullptr;
            if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch
                || !FcCharSetIsSubset(needed.get(), has))
                continue;
            const QString family = firstFamily(fonts->fonts[i]);
            if (family.isEmpty())
                continue;
            FcPatternReference(fonts->fonts[i]);
            FcFontSetAdd(isSerif(family) ? serif.get() : sans.get(), fonts->fonts[i]);
        }
    }
    for (FcFontSet *candidates : {sans.get(), serif.get()}) {
        FcResult result = FcResultNoMatch;
        const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(
            FcFontSetMatch(nullptr, &candidates, 1, pattern.get(), &result), FcPatternDestroy);
        // The font's own first family: the prepared match may put a localized name first.
        for (int i = 0; match && i < candidates->nfont; ++i) {
            if (sameFace(match.get(), candidates->fonts[i]))
                return firstFamily(candidates->fonts[i]);
        }
    }
    return {};
}

} // namespace Faces::Platform
