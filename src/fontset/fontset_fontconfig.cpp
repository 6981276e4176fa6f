// SPDX-License-Identifier: MIT
#include "fontset.h"

#include "systemlocale.h"

#include "faces.h"
#include "faces_p.h"

#include <fontconfig/fontconfig.h>

#include <QStringView>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Pattern = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;

// The installed families of `chain`, in its order, found in one pass over the fonts.
QStringList installedChain(const QStringList &chain)
{
    std::vector<QByteArray> names;
    for (const QString &family : chain)
        names.push_back(family.toUtf8());
    std::vector<bool> installed(chain.size());
    const FcFontSet *fonts = FcConfigGetFonts(nullptr, FcSetSystem);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8 *family = nullptr;
        for (int id = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, id, &family) == FcResultMatch; ++id) {
            for (size_t j = 0; j < names.size(); ++j) {
                if (FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8 *>(names[j].constData())) == 0)
                    installed[j] = true;
            }
        }
    }
    QStringList result;
    for (size_t j = 0; j < names.size(); ++j) {
        if (installed[j])
            result.append(chain[j]);
    }
    return result;
}

// The family fontconfig matches first for sans-serif in its default language: Qt's default font.
QString sansFamily()
{
    const Pattern pattern(FcNameParse(reinterpret_cast<const FcChar8 *>("sans-serif")), FcPatternDestroy);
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
    // The month names' letters, digits and marks.
    std::vector<char32_t> letters;
    for (const QString &name : monthNames) {
        for (const char32_t c : QStringView(name).toUcs4()) {
            if (QChar::isLetterOrNumber(c) || QChar::isMark(c))
                letters.push_back(c);
        }
    }
    letters = sortedUnique(std::move(letters));

    const QStringList chain = installedChain(Faces::japaneseFamilies());
    QStringList families = chain;
    // The face the window takes for the date line where the chain's first face lacks a letter
    // of the month names or has them only in full-width forms (IPAPGothic's Cyrillic), which a
    // font's character set does not tell: always asked, so that the window finds it.
    families.append(Faces::Platform::bestFamilyFor(letters, language));
    // Without any face of the chain Qt takes the week line's letters from other faces: leave it
    // the one this system likes best for them, so that they are no boxes.
    if (chain.isEmpty())
        families.append(Faces::Platform::bestFamilyFor(
            sortedUnique({U'\u4ECA', U'\u9031', U'\u306F', U'\u7B2C', U'\u76EE', U'0', U'1', U'2', U'3', U'4',
                          U'5', U'6', U'7', U'8', U'9'}),
            QStringLiteral("ja")));
    families.append(sansFamily());
    families.removeAll(QString());
    families.removeDuplicates();
    return families;
}

bool restrictTo(const QStringList &families)
{
    if (families.isEmpty())
        return false;
    FcConfig *config = FcConfigReference(nullptr);
    if (!config)
        return false;
    // A rule that lets only these families' fonts in as the caches are read, and the font set
    // read again from the same caches, mapped already: the configuration's files are not parsed
    // twice, and its rules (hinting, antialiasing, substitutions) stay as they are.
    QByteArray select = "<?xml version=\"1.0\"?>\n<fontconfig><selectfont><acceptfont>";
    for (const QString &family : families)
        select += "<pattern><patelt name=\"family\"><string>" + xmlEscaped(family) + "</string></patelt></pattern>";
    select += "</acceptfont><rejectfont><pattern/></rejectfont></selectfont></fontconfig>";
    const bool made = FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8 *>(select.constData()), FcTrue)
        && FcConfigBuildFonts(config);
    FcConfigDestroy(config);
    return made;
}

void restrictToWindow()
{
    if (!FcInit())
        return;
    const CalendarTexts::MonthNames months = SystemLocale::monthNames();
    restrictTo(windowFamilies({months.begin(), months.end()}, QString::fromLocal8Bit(SystemLocale::timeLocaleName())));
}

} // namespace FontSet
