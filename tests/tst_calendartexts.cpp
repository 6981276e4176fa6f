// SPDX-License-Identifier: MIT
#include "calendartexts.h"
#include "testtexts.h"

#include <QDate>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace CalendarTexts;

class TestCalendarTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void weekOfYear_data();
    void weekOfYear();
#ifndef Q_OS_WIN // GNU date is a program of this system, not of Windows
    void weekOfYearAgreesWithGnuDate_data();
    void weekOfYearAgreesWithGnuDate();
#endif
    void everyDayAgreesWithSundayCount();
    void dateText_data();
    void dateText();
    void dayStaysInAsciiDigits();
    void composedTexts_data();
    void composedTexts();
};

void TestCalendarTexts::weekOfYear_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("week");

    // Weeks from GNU date: +%U, plus one where 1 January is not a Sunday (%U puts the days
    // before the first Sunday in week 0). Many rows are where ISO 8601 (+%V, which Qt's
    // QDate::weekNumber() follows) gives another week.
    auto row = [](QDate date, int week) { QTest::newRow(qPrintable(date.toString(Qt::ISODate))) << date << week; };
    row(QDate(2000, 1, 1), 1);   // Saturday: 1 January is always week 1 (ISO: 52)
    row(QDate(2000, 1, 2), 2);   // the first Sunday after it starts week 2
    row(QDate(2000, 9, 10), 38); // the worked example: Sunday 10 September 2000 (ISO: 36)
    row(QDate(2000, 12, 30), 53);
    row(QDate(2000, 12, 31), 54); // leap year that began on a Saturday
    row(QDate(2023, 1, 1), 1);    // begins on a Sunday (ISO: 52)
    row(QDate(2023, 1, 7), 1);
    row(QDate(2023, 1, 8), 2);
    row(QDate(2023, 12, 31), 53);
    row(QDate(2024, 12, 31), 53); // leap year that began on a Monday (ISO: 1)
    row(QDate(2026, 12, 18), 51);
    row(QDate(2028, 9, 10), 38);
    row(QDate(2029, 1, 1), 1);
    row(QDate(1601, 1, 1), 1);
    row(QDate(9999, 12, 31), 53);
}

void TestCalendarTexts::weekOfYear()
{
    QFETCH(QDate, date);
    QFETCH(int, week);

    QCOMPARE(CalendarTexts::weekOfYear(date), week);
    QCOMPARE(CalendarTexts::weekText(date), QString::number(week));
}

#ifndef Q_OS_WIN
void TestCalendarTexts::weekOfYearAgreesWithGnuDate_data()
{
    weekOfYear_data();
}

void TestCalendarTexts::weekOfYearAgreesWithGnuDate()
{
    QFETCH(QDate, date);
    // date +%U counts Sundays: the days before the year's first Sunday are week 0 unless 1 January is one.
    QProcess gnuDate;
    gnuDate.start(u"date"_s, {u"-d"_s, date.toString(Qt::ISODate), u"+%U"_s});
    QProcess firstDay;
    firstDay.start(u"date"_s, {u"-d"_s, QDate(date.year(), 1, 1).toString(Qt::ISODate), u"+%w"_s});
    if (!gnuDate.waitForFinished() || !firstDay.waitForFinished() || gnuDate.exitCode() != 0)
        QSKIP("GNU date is not available");
    const int sundayWeek = gnuDate.readAllStandardOutput().trimmed().toInt();
    const bool startsOnSunday = firstDay.readAllStandardOutput().trimmed() == "0";
    QCOMPARE(CalendarTexts::weekOfYear(date), sundayWeek + (startsOnSunday ? 0 : 1));
}
#endif

void TestCalendarTexts::everyDayAgreesWithSundayCount()
{
    // Independent method: walk day by day and count the Sundays since 1 January.
    int week = 0;
    int maxWeek = 0;
    for (QDate date(1601, 1, 1); date <= QDate(9999, 12, 31); date = date.addDays(1)) {
        if (date.dayOfYear() == 1)
            week = 1;
        else if (date.dayOfWeek() == Qt::Sunday)
            ++week;
        if (CalendarTexts::weekOfYear(date) != week)
            QFAIL(qPrintable(u"%1: %2, counted %3"_s
                                 .arg(date.toString(Qt::ISODate))
                                 .arg(CalendarTexts::weekOfYear(date))
                                 .arg(week)));
        maxWeek = std::max(maxWeek, week);
    }
    QCOMPARE(maxWeek, 54);
}

void TestCalendarTexts::dateText_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");

    QTest::newRow("2000-09-10") << QDate(2000, 9, 10) << u"10, September"_s;
    QTest::newRow("2000-03-01") << QDate(2000, 3, 1) << u"1, March"_s; // no leading zero
    QTest::newRow("2000-12-31") << QDate(2000, 12, 31) << u"31, December"_s;
    QTest::newRow("2024-02-29") << QDate(2024, 2, 29) << u"29, February"_s;
}

void TestCalendarTexts::dateText()
{
    QFETCH(QDate, date);
    QFETCH(QString, text);

    QCOMPARE(CalendarTexts::dateText(date, TestTexts::englishMonths), text);
}

void TestCalendarTexts::dayStaysInAsciiDigits()
{
    // Whatever digits a locale writes, the day is ASCII: here with Arabic month names
    // (ar_EG, LC_ALL=ar_EG.UTF-8 date +%B).
    CalendarTexts::MonthNames arabic;
    arabic.fill(u"\u0633\u0628\u062A\u0645\u0628\u0631"_s);
    QCOMPARE(CalendarTexts::dateText(QDate(2000, 9, 28), arabic), u"28, \u0633\u0628\u062A\u0645\u0628\u0631"_s);
}

void TestCalendarTexts::composedTexts_data()
{
    QTest::addColumn<QString>("weekText");
    QTest::addColumn<QString>("weekLine");
    QTest::addColumn<QString>("titleText");

    // The texts written out: ASCII spaces, the week in ASCII digits.
    QTest::newRow("week 1") << u"1"_s << u"今週は 第 1 週目"_s << u"[1] Nuvrel"_s;
    QTest::newRow("week 38") << u"38"_s << u"今週は 第 38 週目"_s << u"[38] Nuvrel"_s;
    QTest::newRow("week 54") << u"54"_s << u"今週は 第 54 週目"_s << u"[54] Nuvrel"_s;
}

void TestCalendarTexts::composedTexts()
{
    QFETCH(QString, weekText);
    QFETCH(QString, weekLine);
    QFETCH(QString, titleText);

    QCOMPARE(CalendarTexts::weekLine(weekText), weekLine);
    QCOMPARE(CalendarTexts::titleText(weekText), titleText);
}

QTEST_APPLESS_MAIN(TestCalendarTexts)
#include "tst_calendartexts.moc"
