// SPDX-License-Identifier: MIT
#pragma once

#include "calendartexts.h"

#include <optional>

class QByteArray;
class QLocale;

// What the platform parts and the common part share.
namespace SystemLocale {

// Qt's names of `locale`, in the form a date uses.
CalendarTexts::MonthNames qtMonthNames(const QLocale &locale);

// The C library's names, or none where it does not have the locale installed.
std::optional<CalendarTexts::MonthNames> libcMonthNames(const QByteArray &posixName);

} // namespace SystemLocale
