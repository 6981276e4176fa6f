// SPDX-License-Identifier: MIT
#include "calendartexts.h"

#include <QDate>
#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace CalendarTexts;

class TestCalendarTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void weekOfYear_data();
    void weekOfYear();
    void everyDayAgreesWithSundayCount();
    void dateText_data();
    void dateText();
    void everyLocaleNamesEveryMonth();
    void composedTexts_data();
    void composedTexts();
};

void TestCalendarTexts::weekOfYear_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("week");
    QTest::addColumn<int>("isoWeek");

    // Weeks from GNU date: +%U, plus one where 1 January is not a Sunday (%U
    // puts the days before the first Sunday in week 0). ISO weeks from +%V:
    // Qt's QDate::weekNumber() follows them and is not our rule.
    auto row = [](QDate date, int week, int isoWeek) {
        QTest::newRow(qPrintable(date.toString(Qt::ISODate))) << date << week << isoWeek;
    };
    row(QDate(2000, 1, 1), 1, 52);   // Saturday: 1 January is always week 1
    row(QDate(2000, 1, 2), 2, 52);   // the first Sunday after it starts week 2
    row(QDate(2000, 9, 10), 38, 36); // the worked example: Sunday 10 September 2000
    row(QDate(2000, 12, 30), 53, 52);
    row(QDate(2000, 12, 31), 54, 52); // leap year that began on a Saturday
    row(QDate(2023, 1, 1), 1, 52);    // begins on a Sunday
    row(QDate(2023, 1, 7), 1, 1);
    row(QDate(2023, 1, 8), 2, 1);
    row(QDate(2023, 12, 31), 53, 52);
    row(QDate(2024, 12, 31), 53, 1); // leap year that began on a Monday
    row(QDate(2026, 12, 18), 51, 51);
    row(QDate(2028, 9, 10), 38, 36);
    row(QDate(2029, 1, 1), 1, 1);
    row(QDate(1601, 1, 1), 1, 1);
    row(QDate(9999, 12, 31), 53, 52);
}

void TestCalendarTexts::weekOfYear()
{
    QFETCH(QDate, date);
    QFETCH(int, week);
    QFETCH(int, isoWeek);

    QCOMPARE(CalendarTexts::weekOfYear(date), week);
    QCOMPARE(CalendarTexts::weekText(date), QString::number(week));
    QCOMPARE(date.weekNumber(), isoWeek);
}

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
            QFAIL(qPrintable(QStringLiteral("%1: %2, counted %3")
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
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");

    // Month names as CLDR writes them inside a date (Qt's locale data).
    QTest::newRow("2000-09-10 en_US") << QDate(2000, 9, 10) << "en_US" << u"10, September"_s;
    QTest::newRow("2000-03-01 en_US") << QDate(2000, 3, 1) << "en_US" << u"1, March"_s;
    QTest::newRow("2000-09-10 de_DE") << QDate(2000, 9, 10) << "de_DE" << u"10, September"_s;
    QTest::newRow("2000-03-01 de_DE") << QDate(2000, 3, 1) << "de_DE" << u"1, M\u00E4rz"_s;
    QTest::newRow("2000-09-10 ja_JP") << QDate(2000, 9, 10) << "ja_JP" << u"10, 9\u6708"_s;
    QTest::newRow("2000-09-10 ru_RU") << QDate(2000, 9, 10) << "ru_RU"
                                      << u"10, \u0441\u0435\u043D\u0442\u044F\u0431\u0440\u044F"_s;
    QTest::newRow("2000-09-10 pl_PL") << QDate(2000, 9, 10) << "pl_PL"
                                      << u"10, wrze\u015Bnia"_s;
    QTest::newRow("2000-12-31 en_US") << QDate(2000, 12, 31) << "en_US" << u"31, December"_s;
}

void TestCalendarTexts::dateText()
{
    QFETCH(QDate, date);
    QFETCH(QString, locale);
    QFETCH(QString, text);

    QCOMPARE(CalendarTexts::dateText(date, QLocale(locale)), text);
}

void TestCalendarTexts::everyLocaleNamesEveryMonth()
{
    const auto locales = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    QVERIFY(locales.size() > 300);
    for (const QLocale &locale : locales) {
        for (int month = 1; month <= 12; ++month) {
            const QString name = locale.monthName(month, QLocale::LongFormat);
            const QString where = locale.name() + u' ' + QString::number(month);
            QVERIFY2(!name.trimmed().isEmpty(), qPrintable(where));
            QVERIFY2(!name.contains(QChar::ReplacementCharacter), qPrintable(where));
            // The day stays in ASCII digits whatever digits the locale writes.
            QCOMPARE(CalendarTexts::dateText(QDate(2000, month, 28), locale), u"28, "_s + name);
        }
    }
}

void TestCalendarTexts::composedTexts_data()
{
    QTest::addColumn<QString>("weekText");
    QTest::addColumn<QString>("weekLine");
    QTest::addColumn<QString>("titleText");

    // Code points: 今週は 第 = U+4ECA U+9031 U+306F U+0020 U+7B2C U+0020; 週目 = U+0020 U+9031 U+76EE.
    QTest::newRow("week 1") << u"1"_s << u"\u4ECA\u9031\u306F\u0020\u7B2C\u0020" u"1" u"\u0020\u9031\u76EE"_s
                            << u"[1] Nuvrel"_s;
    QTest::newRow("week 38") << u"38"_s << u"\u4ECA\u9031\u306F\u0020\u7B2C\u0020" u"38" u"\u0020\u9031\u76EE"_s
                             << u"[38] Nuvrel"_s;
    QTest::newRow("week 54") << u"54"_s << u"\u4ECA\u9031\u306F\u0020\u7B2C\u0020" u"54" u"\u0020\u9031\u76EE"_s
                             << u"[54] Nuvrel"_s;
}

void TestCalendarTexts::composedTexts()
{
    QFETCH(QString, weekText);
    QFETCH(QString, weekLine);
    QFETCH(QString, titleText);

    QCOMPARE(CalendarTexts::weekLine(weekText), weekLine);
    QCOMPARE(CalendarTexts::weekLine(weekText).size(), 6 + weekText.size() + 3);
    QCOMPARE(CalendarTexts::titleText(weekText), titleText);
}

QTEST_APPLESS_MAIN(TestCalendarTexts)
#include "tst_calendartexts.moc"
