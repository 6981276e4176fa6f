// SPDX-License-Identifier: MIT
#include "systemlocale.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

#ifndef Q_OS_WIN
#include <langinfo.h>
#include <locale.h>
#endif

using namespace Qt::StringLiterals;

namespace SystemLocale {

namespace {

CalendarTexts::MonthNames qtMonthNames(const QLocale &locale)
{
    CalendarTexts::MonthNames names;
    for (int month = 1; month <= 12; ++month)
        names[month - 1] = locale.monthName(month, QLocale::LongFormat); // the in-date form
    return names;
}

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
    static const QRegularExpression placeholder(u"^M\\d\\d$"_s);
    return std::any_of(names.begin(), names.end(), [](const QString &name) { return placeholder.match(name).hasMatch(); });
}

// The C library's names, or none where it does not have the locale installed.
std::optional<CalendarTexts::MonthNames> libcMonthNames(const QByteArray &posixName)
{
#ifdef Q_OS_WIN
    Q_UNUSED(posixName);
    return std::nullopt; // its C library has no POSIX locales
#else
    const locale_t locale = newlocale(LC_TIME_MASK, posixName.constData(), locale_t(nullptr));
    if (!locale)
        return std::nullopt;
    CalendarTexts::MonthNames names;
    for (int month = 0; month < 12; ++month) {
        // The wide form is UCS-4 whatever the locale's codeset ("ru_RU.KOI8-R").
        const auto *name = reinterpret_cast<const wchar_t *>(nl_langinfo_l(nl_item(_NL_WMON_1 + month), locale));
        names[month] = QString::fromWCharArray(name);
    }
    freelocale(locale);
    return names;
#endif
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

// Qt's locale for a POSIX name, where Qt has month names of that language and script.
std::optional<QLocale> qtLocale(const QByteArray &posixName)
{
    // language[_territory][.codeset][@modifier]
    static const QRegularExpression posix(u"^([a-z]{2,3})(?:_([A-Z]{2}|\\d{3}))?(?:\\.[^@]*)?(?:@(.*))?$"_s);
    const QRegularExpressionMatch match = posix.match(QString::fromLatin1(posixName));
    if (!match.hasMatch())
        return std::nullopt;
    const QLocale::Language language = QLocale::codeToLanguage(match.captured(1));
    const QLocale::Script script = scriptOfModifier(match.captured(3).toLatin1());
    const QLocale::Territory territory = QLocale::codeToTerritory(match.captured(2));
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

CalendarTexts::MonthNames monthNames()
{
#ifdef Q_OS_WIN
    return qtMonthNames(QLocale::system()); // Qt reads the user's regional settings
#else
    return monthNames(timeLocaleName());
#endif
}

} // namespace SystemLocale
