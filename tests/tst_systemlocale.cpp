// SPDX-License-Identifier: MIT
#include "systemlocale.h"
#include "testtexts.h"

#include <QLocale>
#include <QProcess>
#include <QSet>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct GnuDate {
    QString charmap;
    QStringList names;
};

// Locales the C library has installed, each with its charmap and its month names as GNU date
// prints them (date +%B, turned from the charmap into UTF-8), January first: those of `locales`
// that it has, or all of them (locale -a).
QMap<QString, GnuDate> gnuDateMonthNames(const QStringList &locales = {})
{
    static const QString script = uR"sh(
        [ $# -gt 0 ] || set -- $(locale -a)
        dates=$(for m in 01 02 03 04 05 06 07 08 09 10 11 12; do echo "2000-$m-15"; done)
        for l in "$@"; do
            # locale complains of a locale it does not have, and date would print the C locale's names.
            [ -z "$(LC_ALL=$l locale 2>&1 >/dev/null)" ] || continue
            charmap=$(LC_ALL=$l locale charmap)
            printf '%s\t%s' "$l" "$charmap"
            echo "$dates" | LC_ALL=$l date -f - +%B | iconv -f "$charmap" -t UTF-8 \
                | while IFS= read -r name; do printf '\t%s' "$name"; done
            echo
        done)sh"_s;
    QProcess shell;
    shell.start(u"sh"_s, QStringList{u"-c"_s, script, u"sh"_s} + locales);
    if (!shell.waitForFinished(120000) || shell.exitCode() != 0)
        return {};
    QMap<QString, GnuDate> found;
    for (const QString &line : QString::fromUtf8(shell.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        QStringList fields = line.split(u'\t');
        if (fields.size() == 14)
            found.insert(fields.at(0), {fields.at(1), fields.mid(2)});
    }
    return found;
}

#ifndef Q_OS_WIN
QStringList toList(const CalendarTexts::MonthNames &names)
{
    return {names.begin(), names.end()};
}

// The scripts the names' letters are written in (Unicode's Script property), digits and marks
// aside, and letters that belong to none: Breton's ʼ (U+02BC), which an 8-bit charmap writes as '.
QSet<QChar::Script> letterScripts(const QStringList &names)
{
    QSet<QChar::Script> scripts;
    for (const QString &name : names) {
        for (const QChar c : name) {
            if (c.isLetter() && c.script() != QChar::Script_Common)
                scripts.insert(c.script());
        }
    }
    return scripts;
}
#endif

} // namespace

class TestSystemLocale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
#ifndef Q_OS_WIN // the C library's locales, which Windows's has not
    void everyInstalledLocale_data();
    void everyInstalledLocale();
#endif
    void inDateForms_data();
    void inDateForms();
    void unknownLocales_data();
    void unknownLocales();
    void timeLocaleName_data();
    void timeLocaleName();
};

#ifndef Q_OS_WIN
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
    QCOMPARE(letterScripts(names), letterScripts(gnuDate));
    if (gnuDate != toList(TestTexts::englishMonths))
        QVERIFY2(names != toList(TestTexts::englishMonths), qPrintable(names.join(u',')));
    // Where Qt does not know the language, the names are the C library's own. An 8-bit charmap
    // makes date print some letters transliterated (’ as '), so compare only under UTF-8.
    const QString language = QString::fromLatin1(locale).section(u'_', 0, 0).section(u'.', 0, 0).section(u'@', 0, 0);
    if (QLocale::codeToLanguage(language) == QLocale::AnyLanguage && charmap == u"UTF-8")
        QCOMPARE(names, gnuDate);
}
#endif

namespace {
// Which names a locale's month names are.
enum class Source { Cldr, CLibrary, CLocale };
} // namespace

Q_DECLARE_METATYPE(Source)

void TestSystemLocale::inDateForms_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<int>("month");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Source>("source");
    QTest::addColumn<QString>("other"); // the name the other source has, where it has the locale

    auto row = [](const char *locale, int month, const QString &name, Source source, const QString &other = {}) {
#ifdef Q_OS_WIN
        // The Windows C library has no POSIX locales: there the names are Qt's alone.
        if (source != Source::Cldr)
            return;
#endif
        QTest::addRow("%s %d", locale, month) << QByteArray(locale) << month << name << source << other;
    };
    // CLDR's format-wide names, as a date writes them (Unicode CLDR charts); beside them the C
    // library's where they differ (LC_ALL=... date +%B).
    row("ru_RU.UTF-8", 9, u"\u0441\u0435\u043D\u0442\u044F\u0431\u0440\u044F"_s, Source::Cldr);
    row("pl_PL.UTF-8", 9, u"wrze\u015Bnia"_s, Source::Cldr);
    row("de_DE.UTF-8", 3, u"M\u00E4rz"_s, Source::Cldr);
    row("ja_JP.UTF-8", 9, u"9\u6708"_s, Source::Cldr);
    row("en_US.UTF-8", 9, u"September"_s, Source::Cldr);
    row("fi_FI.UTF-8", 6, u"kes\u00E4kuuta"_s, Source::Cldr, u"kes\u00E4kuu"_s);
    row("sk_SK.UTF-8", 9, u"septembra"_s, Source::Cldr, u"september"_s);
    // 9月 where the C library writes 九月: the digit is no letter of any script, 月 is Han in both.
    row("zh_TW.UTF-8", 9, u"9\u6708"_s, Source::Cldr, u"\u4E5D\u6708"_s);
    // The modifier names the script: Cyrillic, Devanagari, Latin.
    row("uz_UZ.UTF-8@cyrillic", 9, u"\u0441\u0435\u043D\u0442\u044F\u0431\u0440"_s, Source::Cldr,
        u"\u0421\u0435\u043D\u0442\u044F\u0431\u0440"_s);
    row("sd_IN.UTF-8@devanagari", 9, u"\u0938\u092A\u094D\u091F\u0947\u0902\u092C\u0930"_s, Source::Cldr,
        u"\u0938\u0947\u092A\u094D\u091F\u0947\u0902\u092C\u0930\u0942"_s);
    row("sr_RS@latin", 9, u"septembar"_s, Source::Cldr);
    // A codeset the C library lacks: Qt's names still follow the language and the modifier.
    row("sr_RS.UTF-7@latin", 9, u"septembar"_s, Source::Cldr);
    row("ast_ES.UTF-7", 9, u"de setiembre"_s, Source::Cldr);
    // Where Qt's data falls short, the C library's names (LC_ALL=... date +%B); beside them CLDR's.
    row("oc_FR.UTF-8", 4, u"d\u2019abril"_s, Source::CLibrary);
    row("szl_PL.UTF-8", 4, u"kwietnia"_s, Source::CLibrary);
    row("be_BY@latin", 12, u"\u015Bnie\u017Enia"_s, Source::CLibrary);
    row("ru_RU.KOI8-R", 9, u"\u0441\u0435\u043D\u0442\u044F\u0431\u0440\u044F"_s, Source::CLibrary);
    // CLDR writes these in another script than the C library: Devanagari for Sindhi in India,
    // Ol Chiki for Santali.
    row("sd_IN.UTF-8", 9, u"\u0633\u064A\u067E\u067D\u064A\u0645\u0628\u0631"_s, Source::CLibrary,
        u"\u0938\u092A\u094D\u091F\u0947\u0902\u092C\u0930"_s);
    row("sat_IN.UTF-8", 9, u"\u0938\u093F\u0924\u092E\u094D\u092C\u0930"_s, Source::CLibrary,
        u"\u1C65\u1C6E\u1C6F\u1C74\u1C6E\u1C62\u1C75\u1C5F\u1C68"_s);
    // Latin Belarusian in a codeset the C library lacks: Qt has only Cyrillic names
    // (\u0432\u0435\u0440\u0430\u0441\u043D\u044F), so the C locale's (LC_ALL=C date +%B).
    row("be_BY.UTF-7@latin", 9, u"September"_s, Source::CLocale);
}

void TestSystemLocale::inDateForms()
{
    QFETCH(QByteArray, locale);
    QFETCH(int, month);
    QFETCH(QString, name);
    QFETCH(Source, source);
    QFETCH(QString, other);

    // The row against GNU date: the C library's name is this one, or differs from it as written.
    const QMap<QString, GnuDate> gnuDate = gnuDateMonthNames({QString::fromLatin1(locale)});
    if (const auto it = gnuDate.find(QString::fromLatin1(locale)); it != gnuDate.end()) {
        QVERIFY2(source != Source::CLocale, "the C library has this locale");
        const QString libc = it->names.at(month - 1);
        QCOMPARE(libc, source == Source::CLibrary ? name : other.isEmpty() ? name : other);
    } else if (source == Source::CLibrary) {
        QSKIP("the C library does not have this locale installed (Debian: locales-all)");
    }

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
