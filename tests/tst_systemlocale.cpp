// SPDX-License-Identifier: MIT
#include "systemlocale.h"
#include "testtexts.h"

#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct GnuDate {
    QString charmap;
    QStringList names;
};

// Every locale the C library has installed, with its charmap and its month names as GNU date
// prints them (date +%B, turned from the charmap into UTF-8), January first.
QMap<QString, GnuDate> gnuDateMonthNames()
{
    static const QString script = uR"sh(
        dates=$(for m in 01 02 03 04 05 06 07 08 09 10 11 12; do echo "2000-$m-15"; done)
        for l in $(locale -a); do
            charmap=$(LC_ALL=$l locale charmap)
            printf '%s\t%s' "$l" "$charmap"
            echo "$dates" | LC_ALL=$l date -f - +%B | iconv -f "$charmap" -t UTF-8 \
                | while IFS= read -r name; do printf '\t%s' "$name"; done
            echo
        done)sh"_s;
    QProcess shell;
    shell.start(u"sh"_s, {u"-c"_s, script});
    if (!shell.waitForFinished(120000) || shell.exitCode() != 0)
        return {};
    QMap<QString, GnuDate> locales;
    for (const QString &line : QString::fromUtf8(shell.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        QStringList fields = line.split(u'\t');
        if (fields.size() == 14)
            locales.insert(fields.at(0), {fields.at(1), fields.mid(2)});
    }
    return locales;
}

QStringList toList(const CalendarTexts::MonthNames &names)
{
    return {names.begin(), names.end()};
}

QChar::Script scriptOf(const QStringList &names)
{
    for (const QString &name : names) {
        for (const QChar c : name) {
            if (c.script() > QChar::Script_Common)
                return c.script();
        }
    }
    return QChar::Script_Unknown;
}

} // namespace

class TestSystemLocale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyInstalledLocale_data();
    void everyInstalledLocale();
    void inDateForms_data();
    void inDateForms();
    void unknownLocales_data();
    void unknownLocales();
    void timeLocaleName_data();
    void timeLocaleName();
};

void TestSystemLocale::everyInstalledLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("charmap");
    QTest::addColumn<QStringList>("gnuDate");

    const QMap<QString, GnuDate> all = gnuDateMonthNames();
    if (all.size() < 100)
        QSKIP("the C library has fewer than 100 locales installed (Debian: locales-all)");
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key().toLatin1() << it->charmap << it->names;
}

void TestSystemLocale::everyInstalledLocale()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, charmap);
    QFETCH(QStringList, gnuDate);

    const QStringList names = toList(SystemLocale::monthNames(locale));
    static const QRegularExpression placeholder(u"^M\\d\\d$"_s);
    for (const QString &name : names) {
        QVERIFY2(!name.trimmed().isEmpty(), qPrintable(names.join(u',')));
        QVERIFY2(!placeholder.match(name).hasMatch(), qPrintable(name));
        QVERIFY2(!name.contains(QChar::ReplacementCharacter), qPrintable(name));
    }
    // Written in the script the C library writes this locale in, and English only where it is.
    QCOMPARE(scriptOf(names), scriptOf(gnuDate));
    if (gnuDate != toList(TestTexts::englishMonths))
        QVERIFY2(names != toList(TestTexts::englishMonths), qPrintable(names.join(u',')));
    // Where Qt does not know the language, the names are the C library's own. An 8-bit charmap
    // makes date print some letters transliterated (’ as '), so compare only under UTF-8.
    const QString language = QString::fromLatin1(locale).section(u'_', 0, 0).section(u'.', 0, 0).section(u'@', 0, 0);
    if (QLocale::codeToLanguage(language) == QLocale::AnyLanguage && charmap == u"UTF-8")
        QCOMPARE(names, gnuDate);
}

void TestSystemLocale::inDateForms_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<int>("month");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fromLibc");

    auto row = [](const char *locale, int month, const QString &name, bool fromLibc) {
        QTest::addRow("%s %d", locale, month) << QByteArray(locale) << month << name << fromLibc;
    };
    // CLDR's format-wide names, as a date writes them (Unicode CLDR 42 charts).
    row("ru_RU.UTF-8", 9, u"\u0441\u0435\u043D\u0442\u044F\u0431\u0440\u044F"_s, false);
    row("pl_PL.UTF-8", 9, u"wrze\u015Bnia"_s, false);
    row("fi_FI.UTF-8", 6, u"kes\u00E4kuuta"_s, false);
    row("de_DE.UTF-8", 3, u"M\u00E4rz"_s, false);
    row("ja_JP.UTF-8", 9, u"9\u6708"_s, false);
    row("en_US.UTF-8", 9, u"September"_s, false);
    row("sr_RS@latin", 9, u"septembar"_s, false);
    // Where Qt's data falls short, the C library's names (LC_ALL=… date +%B).
    row("oc_FR.UTF-8", 4, u"d\u2019abril"_s, true);
    row("szl_PL.UTF-8", 4, u"kwietnia"_s, true);
    row("be_BY@latin", 12, u"\u015Bnie\u017Enia"_s, true);
    row("ru_RU.KOI8-R", 9, u"\u0441\u0435\u043D\u0442\u044F\u0431\u0440\u044F"_s, true);
}

void TestSystemLocale::inDateForms()
{
    QFETCH(QByteArray, locale);
    QFETCH(int, month);
    QFETCH(QString, name);
    QFETCH(bool, fromLibc);
#ifdef Q_OS_WIN
    if (fromLibc)
        QSKIP("the Windows C library has no POSIX locales");
#else
    Q_UNUSED(fromLibc);
#endif

    QCOMPARE(SystemLocale::monthNames(locale).at(month - 1), name);
}

void TestSystemLocale::unknownLocales_data()
{
    QTest::addColumn<QByteArray>("locale");

    // Names neither Qt nor the C library knows fall back to English, as the C locale does.
    QTest::newRow("xx_YY.UTF-8") << "xx_YY.UTF-8"_ba;
    QTest::newRow("garbage") << "garbage"_ba;
    QTest::newRow("C") << "C"_ba;
    QTest::newRow("POSIX") << "POSIX"_ba;
    QTest::newRow("empty") << QByteArray();
}

void TestSystemLocale::unknownLocales()
{
    QFETCH(QByteArray, locale);

    QCOMPARE(SystemLocale::monthNames(locale), TestTexts::englishMonths);
}

void TestSystemLocale::timeLocaleName_data()
{
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcTime");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QByteArray>("chosen");

    // The C library's order (setlocale(3)): LC_ALL, then the category, then LANG; empty is unset.
    QTest::newRow("LC_ALL wins") << "pl_PL.UTF-8"_ba << "de_DE.UTF-8"_ba << "ru_RU.UTF-8"_ba << "pl_PL.UTF-8"_ba;
    QTest::newRow("LC_TIME over LANG") << QByteArray() << "de_DE.UTF-8"_ba << "ru_RU.UTF-8"_ba << "de_DE.UTF-8"_ba;
    QTest::newRow("LANG alone") << QByteArray() << QByteArray() << "ru_RU.UTF-8"_ba << "ru_RU.UTF-8"_ba;
    QTest::newRow("none") << QByteArray() << QByteArray() << QByteArray() << "C"_ba;
}

void TestSystemLocale::timeLocaleName()
{
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcTime);
    QFETCH(QByteArray, lang);
    QFETCH(QByteArray, chosen);

    qputenv("LC_ALL", lcAll);
    qputenv("LC_TIME", lcTime);
    qputenv("LANG", lang);
    QCOMPARE(SystemLocale::timeLocaleName(), chosen);
}

QTEST_APPLESS_MAIN(TestSystemLocale)
#include "tst_systemlocale.moc"
