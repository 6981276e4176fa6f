// SPDX-License-Identifier: MIT
#include "calendartexts.h"

#include <QDate>

using namespace Qt::StringLiterals;

namespace CalendarTexts {

int weekOfYear(QDate date)
{
    Q_ASSERT(date.isValid());
    // j: weekday of 1 January, Sunday = 0 .. Saturday = 6 (Qt counts Monday = 1 .. Sunday = 7).
    const int j = QDate(date.year(), 1, 1).dayOfWeek() % 7;
    // n: day of the year, 1..366. n - 1 + j >= 0, so integer division is the floor.
    const int n = date.dayOfYear();
    return (n - 1 + j) / 7 + 1;
}

QString weekText(QDate date)
{
    return QString::number(weekOfYear(date));
}

QString dateText(QDate date, const MonthNames &monthNames)
{
    Q_ASSERT(date.isValid());
    return dateText(date.day(), monthNames.at(date.month() - 1));
}

QString dateText(int day, const QString &monthName)
{
    Q_ASSERT(day >= 1 && day <= 31);
    return QString::number(day) + u", "_s + monthName;
}

QString weekLine(const QString &weekText)
{
    // Escapes keep these code points whatever the source encoding.
    return u"\u4ECA\u9031\u306F \u7B2C "_s + weekText + u" \u9031\u76EE"_s;
}

QString titleText(const QString &weekText)
{
    return u'[' + weekText + u"] Nuvrel"_s;
}

} // namespace CalendarTexts
