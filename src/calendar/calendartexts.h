// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QDate;
class QLocale;

// The texts the window shows, computed from one calendar date.
// Weeks begin on Sunday and week 1 is the week that holds 1 January.
namespace CalendarTexts {

// Precondition: date.isValid(). Result: 1..54; 54 only on 31 December of a
// leap year that begins on a Saturday. Never a week of another year.
int weekOfYear(QDate date);

// weekOfYear() in ASCII digits, no leading zero: "1".."54".
QString weekText(QDate date);

// "d, mmmm": day without leading zero, comma, space, the locale's long month
// name as written inside a date. Precondition: date.isValid().
QString dateText(QDate date, const QLocale &locale);

// "今週は 第 " + weekText + " 週目"
QString weekLine(const QString &weekText);

// "[" + weekText + "] Nuvrel"
QString titleText(const QString &weekText);

} // namespace CalendarTexts
