// SPDX-License-Identifier: MIT
// The fonts the start leaves to Qt draw the window as all the system's fonts do, pixel for pixel,
// and draw no month name, digit or error message as boxes.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <locale.h>

using namespace Qt::StringLiterals;

class TestFontSet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void restricts();
    void sameWindow_data();
    void sameWindow();
    void noBoxes_data();
    void noBoxes();

private:
    // Runs the window program in `locale` (LANG) at a scale; its output, or a failed check.
    QByteArray run(const QStringList &arguments, const QString &locale, const QString &scale = u"1"_s);
    void skipUnlessInstalled(const QString &locale);

    QTemporaryDir m_dir;
};

namespace {
// Month names in many scripts: Latin, Cyrillic (Russian, and Mongolian's wide ones), Greek,
// Hebrew, Thai, Devanagari, Akan's Latin letters with marks, Japanese, Chinese, Arabic,
// Georgian, Ethiopic, Korean and Vietnamese.
const char *const locales[] = {"en_US", "ru_RU", "mn_MN", "el_GR", "he_IL", "th_TH", "hi_IN", "ak_GH",
                               "ja_JP", "zh_CN", "ar_EG", "ka_GE", "am_ET", "ko_KR", "vi_VN"};
} // namespace

void TestFontSet::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QByteArray TestFontSet::run(const QStringList &arguments, const QString &locale, const QString &scale)
{
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"LC_ALL"_s, u"LC_TIME"_s, u"LANGUAGE"_s, u"FC_LANG"_s, u"QT_SCREEN_SCALE_FACTORS"_s})
        env.remove(name);
    env.insert(u"LANG"_s, locale + u".UTF-8"_s);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"QT_SCALE_FACTOR"_s, scale);
    window.setProcessEnvironment(env);
    window.start(QStringLiteral(FONTSET_WINDOW), arguments);
    if (!window.waitForFinished(60000))
        window.kill();
    window.waitForFinished();
    const QByteArray out = window.readAllStandardOutput();
    if (window.exitStatus() != QProcess::NormalExit || window.exitCode() != 0) {
        qWarning("%s", window.readAllStandardError().constData());
        return "failed: " + out;
    }
    return out;
}

void TestFontSet::skipUnlessInstalled(const QString &locale)
{
    const locale_t handle = newlocale(LC_ALL_MASK, (locale + u".UTF-8"_s).toLatin1().constData(), locale_t(0));
    if (handle) {
        freelocale(handle);
        return;
    }
    if (qEnvironmentVariable("CI") == u"true"_s)
        QFAIL("the locale is not installed (Debian locales-all)");
    QSKIP("the locale is not installed (Debian locales-all)");
}

// Else the table below would compare all fonts with themselves.
void TestFontSet::restricts()
{
    const int all = run({u"families"_s, u"all"_s}, u"en_US"_s).trimmed().toInt();
    const int restricted = run({u"families"_s, u"restricted"_s}, u"en_US"_s).trimmed().toInt();
    QVERIFY2(restricted > 0 && restricted < all, qPrintable(u"%1 of %2 families"_s.arg(restricted).arg(all)));
}

void TestFontSet::sameWindow_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("scale");
    for (const char *locale : locales) {
        for (const char *scale : {"1", "2"})
            QTest::addRow("%s at %sx", locale, scale) << QString::fromLatin1(locale) << QString::fromLatin1(scale);
    }
}

void TestFontSet::sameWindow()
{
    QFETCH(QString, locale);
    QFETCH(QString, scale);
    skipUnlessInstalled(locale);

    const QString all = m_dir.filePath(locale + scale + u"-all.png"_s);
    const QString restricted = m_dir.filePath(locale + scale + u"-restricted.png"_s);
    QCOMPARE(run({u"grab"_s, u"all"_s, all}, locale, scale), QByteArray());
    QCOMPARE(run({u"grab"_s, u"restricted"_s, restricted}, locale, scale), QByteArray());
    QFile a(all);
    QFile b(restricted);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray allBytes = a.readAll();
    QVERIFY(!allBytes.isEmpty());
    QVERIFY2(allBytes == b.readAll(), qPrintable(u"%1 and %2 differ"_s.arg(all, restricted)));
}

void TestFontSet::noBoxes_data()
{
    QTest::addColumn<QString>("locale");
    for (const char *locale : locales)
        QTest::newRow(locale) << QString::fromLatin1(locale);
}

void TestFontSet::noBoxes()
{
    QFETCH(QString, locale);
    skipUnlessInstalled(locale);

    QCOMPARE(run({u"boxes"_s}, locale), QByteArray());
}

QTEST_GUILESS_MAIN(TestFontSet)
#include "tst_fontset.moc"
