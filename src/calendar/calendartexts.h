// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <array>

class QDate;

// The texts the window shows, computed from one calendar date.
// Weeks begin on Sunday and week 1 is the week that holds 1 January.
namespace CalendarTexts {

// The long month names, January first, in the form a language uses inside a
// date (genitive where it inflects: "сентября", "września").
using MonthNames = std::array<QString, 12>;

// Precondition: date.isValid(). Result: 1..54; 54 only on 31 December of a
// leap year that begins on a Saturday. Never a week of another year.
int weekOfYear(QDate date);

// weekOfYear() in ASCII digits, no leading zero: "1".."54".
QString weekText(QDate date);

// "d, mmmm": day without leading zero in ASCII digits, comma, space, the
// month's name. Precondition: date.isValid().
QString dateText(QDate date, const MonthNames &monthNames);

// The same text for a day of the month (1..31) and a month's name.
QString dateText(int day, const QString &monthName);

// "今週は 第 " + weekText + " 週目"
QString weekLine(const QString &weekText);

// "[" + weekText + "] Nuvrel"
QString titleText(const QString &weekText);

} // namespace CalendarTexts
