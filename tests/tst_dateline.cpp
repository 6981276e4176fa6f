// SPDX-License-Identifier: MIT
// The date line across scripts, in a font world of its own (dateline-fonts.conf): where the day's
// digits stand and the space after the comma, on the pixels the window draws.
#include "fakeclock.h"
#include "frmmain.h"
#include "systemlocale.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTextLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct DateLine {
    int baseline = -1; // the window's last row inked by the day's digits
    int gap = -1;      // the clear columns between the comma's ink and the month name's
    QString face;      // the face of the month name
};

bool inked(const QImage &image, int x, int top, int bottom, QRgb background)
{
    for (int y = top; y <= bottom; ++y) {
        if (image.pixel(x, y) != background)
            return true;
    }
    return false;
}

// The date line of `window` as it is drawn; `dayLength` letters of its text are the day.
DateLine measure(frmMain *window, int dayLength)
{
    auto *label = window->findChildren<QLabel *>(u"lblMain"_s).at(0);
    const QImage image = window->grab().toImage();
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    const QRect rect = label->geometry();
    QTextLayout layout(label->text(), label->font(), label);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();

    DateLine found;
    // The month's face: the run of the most glyphs (the day, comma and space are four at most).
    qsizetype most = 0;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        if (run.glyphIndexes().size() > most) {
            most = run.glyphIndexes().size();
            found.face = run.rawFont().familyName();
        }
    }
    const int dayEnd = rect.x() + int(line.cursorToX(dayLength));
    for (int y = rect.bottom(); y >= rect.top() && found.baseline < 0; --y) {
        for (int x = rect.x(); x < dayEnd - 1; ++x) {
            if (image.pixel(x, y) != background) {
                found.baseline = y;
                break;
            }
        }
    }
    // After the day: the comma's ink, clear columns, then the month's.
    int x = dayEnd;
    while (x <= rect.right() && !inked(image, x, rect.top(), rect.bottom(), background))
        ++x;
    while (x <= rect.right() && inked(image, x, rect.top(), rect.bottom(), background))
        ++x;
    const int clear = x;
    while (x <= rect.right() && !inked(image, x, rect.top(), rect.bottom(), background))
        ++x;
    found.gap = x - clear;
    return found;
}

} // namespace

class TestDateLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void oneBaselineOneGap_data();
    void oneBaselineOneGap();

private:
    DateLine english;
};

void TestDateLine::initTestCase()
{
    // The faces the configuration names, and no other.
    const QStringList named = {u"Lohit Devanagari"_s, u"Noto Sans"_s, u"Noto Sans Armenian"_s,
                               u"Noto Sans CJK JP"_s, u"Noto Sans Georgian"_s, u"Noto Sans Kannada"_s,
                               u"Noto Sans Sinhala"_s, u"Noto Sans Tamil"_s, u"Noto Sans Thai"_s};
    const QStringList installed = QFontDatabase::families();
    for (const QString &family : named) {
        if (!installed.contains(family))
            QSKIP(qPrintable(family + u" is not installed (Debian fonts-noto-cjk, fonts-noto-core, fonts-lohit-deva)"_s));
    }
    // Noto Sans CJK's file holds its other languages' families too; Qt adds the generic names.
    QStringList others = installed;
    others.removeIf([&named](const QString &family) {
        return named.contains(family) || family.startsWith(u"Noto Sans CJK"_s) || family.startsWith(u"Noto Sans Mono CJK"_s)
            || family == u"Sans Serif"_s || family == u"Serif"_s || family == u"Monospace"_s;
    });
    QVERIFY2(others.isEmpty(), qPrintable(others.join(u", "_s)));

    FakeClock clock(QDate(2000, 9, 28));
    frmMain window(clock, SystemLocale::monthNames("en_US.UTF-8"), u"en_US.UTF-8"_s);
    english = measure(&window, 2);
    QVERIFY(english.baseline > 0 && english.gap > 0);
}

void TestDateLine::oneBaselineOneGap_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("face");

    // The face fontconfig gives each language's month names among those installed here.
    QTest::newRow("en_US") << "en_US.UTF-8"_ba << u"Noto Sans CJK JP"_s;
    QTest::newRow("ru_RU") << "ru_RU.UTF-8"_ba << u"Noto Sans CJK JP"_s;
    QTest::newRow("uk_UA") << "uk_UA.UTF-8"_ba << u"Noto Sans"_s;
    QTest::newRow("de_DE") << "de_DE.UTF-8"_ba << u"Noto Sans CJK JP"_s;
    QTest::newRow("el_GR") << "el_GR.UTF-8"_ba << u"Noto Sans"_s;
    QTest::newRow("th_TH") << "th_TH.UTF-8"_ba << u"Noto Sans Thai"_s;
    QTest::newRow("hi_IN") << "hi_IN.UTF-8"_ba << u"Lohit Devanagari"_s;
    QTest::newRow("kn_IN") << "kn_IN.UTF-8"_ba << u"Noto Sans Kannada"_s;
    QTest::newRow("ta_IN") << "ta_IN.UTF-8"_ba << u"Noto Sans Tamil"_s;
    QTest::newRow("si_LK") << "si_LK.UTF-8"_ba << u"Noto Sans Sinhala"_s;
    QTest::newRow("ka_GE") << "ka_GE.UTF-8"_ba << u"Noto Sans Georgian"_s;
    QTest::newRow("hy_AM") << "hy_AM.UTF-8"_ba << u"Noto Sans Armenian"_s;
}

void TestDateLine::oneBaselineOneGap()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, face);
    FakeClock clock(QDate(2000, 1, 28));
    frmMain window(clock, SystemLocale::monthNames(locale), QString::fromLatin1(locale));
    auto *button = window.findChild<QPushButton *>(u"cmdMain"_s);
    for (int month = 1; month <= 12; ++month) {
        clock.date = QDate(2000, month, 28);
        button->click();
        const DateLine line = measure(&window, 2);
        const QString what = u"%1: digits on row %2, %3 clear columns after the comma"_s.arg(
            window.findChildren<QLabel *>(u"lblMain"_s).at(0)->text()).arg(line.baseline).arg(line.gap);
        QCOMPARE(line.face, face);
        QVERIFY2(line.baseline == english.baseline, qPrintable(what));
        QVERIFY2(std::abs(line.gap - english.gap) <= 2, qPrintable(what));
    }
}

int main(int argc, char **argv)
{
    qputenv("FONTCONFIG_FILE", DATELINE_FONTS);
    QApplication app(argc, argv);
    TestDateLine test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dateline.moc"
