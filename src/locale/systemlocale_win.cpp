// SPDX-License-Identifier: MIT
#include "systemlocale.h"
#include "systemlocale_p.h"

#include <QLocale>

namespace SystemLocale {

std::optional<CalendarTexts::MonthNames> libcMonthNames(const QByteArray &)
{
    return std::nullopt; // its C library has no POSIX locales
}

CalendarTexts::MonthNames monthNames()
{
    return qtMonthNames(QLocale::system()); // Qt reads the user's regional settings
}

} // namespace SystemLocale
