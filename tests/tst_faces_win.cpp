// SPDX-License-Identifier: MIT
// Windows: the face a month name takes when the Japanese faces lack its letters.
#include "faces_p.h"

#include <QLocale>
#include <QTest>

#include <windows.h>

#include <algorithm>

using namespace Qt::StringLiterals;

class TestFacesWin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void monthNamesInSans_data();
    void monthNamesInSans();
};

// The serif style of a family's design as its PANOSE numbers give it (OUTLINETEXTMETRIC): an
// account independent of how the window chose the face.
static int serifStyle(const QString &family)
{
    LOGFONTW request = {};
    request.lfHeight = -32;
    request.lfCharSet = DEFAULT_CHARSET;
    family.left(LF_FACESIZE - 1).toWCharArray(request.lfFaceName);
    HFONT font = CreateFontIndirectW(&request);
    HDC screen = GetDC(nullptr);
    HGDIOBJ before = SelectObject(screen, font);
    OUTLINETEXTMETRICW metrics = {};
    metrics.otmSize = sizeof(metrics);
    const int style = GetOutlineTextMetricsW(screen, sizeof(metrics), &metrics)
        ? metrics.otmPanoseNumber.bSerifStyle : -1;
    SelectObject(screen, before);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    return style;
}

void TestFacesWin::monthNamesInSans_data()
{
    QTest::addColumn<QString>("locale");
    // Accented Greek vowels, Vietnamese tones and Cyrillic, which Japanese faces lack or draw
    // one em wide.
    QTest::newRow("Greek") << u"el_GR"_s;
    QTest::newRow("Vietnamese") << u"vi_VN"_s;
    QTest::newRow("Russian") << u"ru_RU"_s;
}

void TestFacesWin::monthNamesInSans()
{
    QFETCH(QString, locale);
    std::vector<char32_t> letters;
    for (int month = 1; month <= 12; ++month) {
        for (const char32_t c : QLocale(locale).monthName(month).toUcs4()) {
            if (QChar::isLetterOrNumber(c) || QChar::isMark(c))
                letters.push_back(c);
        }
    }
    std::sort(letters.begin(), letters.end());
    letters.erase(std::unique(letters.begin(), letters.end()), letters.end());

    const QString family = Faces::Platform::bestFamilyFor(letters, locale.left(2));
    QVERIFY2(!family.isEmpty(), "no installed face has the month names' letters");
    // PANOSE serif styles 11 to 13: normal, obtuse and perpendicular sans.
    const int style = serifStyle(family);
    QVERIFY2(style >= 11 && style <= 13, qPrintable(family + u": PANOSE serif style "_s + QString::number(style)));
}

QTEST_MAIN(TestFacesWin)
#include "tst_faces_win.moc"
