// SPDX-License-Identifier: MIT
#include "systemlocale.h"

#include "systemlocale_p.h"

#include <QLocale>

#include <algorithm>
#include <cctype>
#include <optional>

using namespace Qt::StringLiterals;

namespace SystemLocale {

CalendarTexts::MonthNames qtMonthNames(const QLocale &locale)
{
    CalendarTexts::MonthNames names;
    for (int month = 1; month <= 12; ++month)
        names[month - 1] = locale.monthName(month, QLocale::LongFormat); // the in-date form
    return names;
}

namespace {

// The script a letter of the name is written in; digits and marks tell nothing.
QChar::Script scriptOf(const CalendarTexts::MonthNames &names)
{
    for (const QString &name : names) {
        for (const QChar c : name) {
            if (c.script() > QChar::Script_Common)
                return c.script();
        }
    }
    return QChar::Script_Unknown;
}

// CLDR's root locale, which Qt uses where a language has no names of its own: "M01".."M12".
bool arePlaceholders(const CalendarTexts::MonthNames &names)
{
    return std::any_of(names.begin(), names.end(), [](const QString &name) {
        return name.size() == 3 && name.front() == u'M' && name.at(1).isDigit() && name.at(2).isDigit();
    });
}

// The script a POSIX modifier asks for; the others (@euro, @valencia…) ask for none.
QLocale::Script scriptOfModifier(QByteArrayView modifier)
{
    if (modifier == "latin" || modifier == "iqtelif")
        return QLocale::LatinScript;
    if (modifier == "cyrillic")
        return QLocale::CyrillicScript;
    if (modifier == "devanagari")
        return QLocale::DevanagariScript;
    return QLocale::AnyScript;
}

bool isAll(QByteArrayView text, int (*test)(int))
{
    return std::all_of(text.begin(), text.end(), [test](char c) { return test(static_cast<unsigned char>(c)); });
}

// Qt's locale for a POSIX name, where Qt has month names of that language and script.
std::optional<QLocale> qtLocale(QByteArrayView posixName)
{
    // language[_territory][.codeset][@modifier]; plain parsing, as this runs at every start.
    const qsizetype at = posixName.indexOf('@');
    const QByteArrayView modifier = at < 0 ? QByteArrayView() : posixName.sliced(at + 1);
    QByteArrayView name = at < 0 ? posixName : posixName.first(at);
    if (const qsizetype dot = name.indexOf('.'); dot >= 0)
        name = name.first(dot);
    const qsizetype underscore = name.indexOf('_');
    const QByteArrayView languageCode = underscore < 0 ? name : name.first(underscore);
    const QByteArrayView territoryCode = underscore < 0 ? QByteArrayView() : name.sliced(underscore + 1);
    const bool territoryValid = underscore < 0 || (territoryCode.size() == 2 && isAll(territoryCode, isupper))
        || (territoryCode.size() == 3 && isAll(territoryCode, isdigit));
    if (languageCode.size() < 2 || languageCode.size() > 3 || !isAll(languageCode, islower) || !territoryValid)
        return std::nullopt;
    const QLocale::Language language = QLocale::codeToLanguage(QString::fromLatin1(languageCode));
    const QLocale::Script script = scriptOfModifier(modifier);
    const QLocale::Territory territory = QLocale::codeToTerritory(QString::fromLatin1(territoryCode));
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return std::nullopt;
    const QLocale locale(language, script, territory);
    if (locale.language() != language || (script != QLocale::AnyScript && locale.script() != script))
        return std::nullopt;
    return locale;
}

} // namespace

QByteArray timeLocaleName()
{
    for (const char *variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const QByteArray value = qgetenv(variable);
        if (!value.isEmpty())
            return value;
    }
    return "C"_ba;
}

CalendarTexts::MonthNames monthNames(const QByteArray &posixName)
{
    const std::optional<CalendarTexts::MonthNames> libc = libcMonthNames(posixName);
    if (const std::optional<QLocale> locale = qtLocale(posixName)) {
        // CLDR has the in-date forms the C library often lacks, but only real
        // names in the script the C library writes this locale in will do.
        const CalendarTexts::MonthNames names = qtMonthNames(*locale);
        if (!arePlaceholders(names) && (!libc || scriptOf(*libc) == scriptOf(names)))
            return names;
    }
    return libc ? *libc : qtMonthNames(QLocale::c());
}

} // namespace SystemLocale
