// SPDX-License-Identifier: MIT
#include "systemlocale.h"
#include "systemlocale_p.h"

#include <QString>

#include <langinfo.h>
#include <locale.h>

namespace SystemLocale {

// Reads the names through a locale object of its own, leaving the process's global locale alone;
// monthNames() starts from the name the environment gives.
std::optional<CalendarTexts::MonthNames> libcMonthNames(const QByteArray &posixName)
{
    const locale_t locale = newlocale(LC_TIME_MASK, posixName.constData(), locale_t(nullptr));
    if (!locale)
        return std::nullopt;
    CalendarTexts::MonthNames names;
    for (int month = 0; month < 12; ++month) {
        // The wide form is UCS-4 whatever the locale's codeset ("ru_RU.KOI8-R").
        const auto *name = reinterpret_cast<const wchar_t *>(nl_langinfo_l(nl_item(_NL_WMON_1 + month), locale));
        // fromWCharArray() copies the name, which must happen before freelocale(): the C library's
        // string belongs to the locale object.
        names[month] = QString::fromWCharArray(name);
    }
    freelocale(locale);
    return names;
}

CalendarTexts::MonthNames monthNames()
{
    return monthNames(timeLocaleName());
}

} // namespace SystemLocale
