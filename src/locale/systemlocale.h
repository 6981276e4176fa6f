// SPDX-License-Identifier: MIT
#pragma once

#include "calendartexts.h"

#include <QByteArray>

// The user's month names, chosen once from the environment.
namespace SystemLocale {

// The month names of the user's locale for dates: on Windows those of the
// user's regional settings, elsewhere those of timeLocaleName().
CalendarTexts::MonthNames monthNames();

// The POSIX locale that formats times: LC_ALL, else LC_TIME, else LANG (the
// first that is set and not empty), else "C".
QByteArray timeLocaleName();

// The month names of a POSIX locale name such as "ru_RU.UTF-8" or
// "sr_RS@latin": Qt's CLDR names where Qt has real data for that language
// and script, else the C library's (where it has that locale), else English.
CalendarTexts::MonthNames monthNames(const QByteArray &posixName);

} // namespace SystemLocale
