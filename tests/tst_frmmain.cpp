// SPDX-License-Identifier: MIT
#include "faces.h"
#include "fakeclock.h"
#include "frmmain.h"
#include "systemlocale.h"
#include "testtexts.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QIcon>
#include <QLabel>
#include <QProcess>
#include <QSet>
#include <QPushButton>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

#include <algorithm>
#include <climits>
#include <memory>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <psapi.h>
#endif

using TestTexts::weekLine;

// Expected texts follow the calendar rule (weeks from Sunday, week 1 holds
// 1 January) and the C locale's English month names.
class TestFrmMain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void filledBeforeFirstShow();
    void refreshes_data();
    void refreshes();
    void pressAfterMidnight_data();
    void pressAfterMidnight();
    void closeKeys_data();
    void closeKeys();
    void keepsNormalState_data();
    void keepsNormalState();
    void noTimers();
    void secondPressSameDay();
    void focus();
    void geometryAt96Dpi_data();
    void geometryAt96Dpi();
    void growthFollowsInk_data();
    void growthFollowsInk();
    void widestDateTextFits_data();
    void widestDateTextFits();
    void linesStartTopLeft_data();
    void linesStartTopLeft();
    void fonts();
    void oneFacePerWord_data();
    void oneFacePerWord();
    void oneDesignPerDateLine_data();
    void oneDesignPerDateLine();
    void sansFace_data();
    void sansFace();
    void japaneseFaceKept_data();
    void japaneseFaceKept();
    void faceDrawsEvenly();
    void weekLineHasRealBold();
    void noBoxes_data();
    void noBoxes();
    void icon();
    void manyRefreshesKeepMemory();
    void failingCaptionEndsProgram_data();
    void failingCaptionEndsProgram();

private:
    QLabel *label(int index) const { return window->findChildren<QLabel *>(u"lblMain"_s).at(index); }
    QPushButton *button() const { return window->findChild<QPushButton *>(u"cmdMain"_s); }
    void showActive();
    // A new window with the month names of a POSIX locale.
    void openIn(const QByteArray &locale)
    {
        window = std::make_unique<frmMain>(*clock, SystemLocale::monthNames(locale), QString::fromLatin1(locale));
    }

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<frmMain> window;
};

void TestFrmMain::init()
{
    clock = std::make_unique<FakeClock>(QDate(2000, 9, 10));
    window = std::make_unique<frmMain>(*clock, TestTexts::englishMonths);
}

void TestFrmMain::cleanup()
{
    window.reset();
    clock.reset();
}

void TestFrmMain::showActive()
{
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

void TestFrmMain::filledBeforeFirstShow()
{
    QVERIFY(!window->isVisible());
    QCOMPARE(clock->reads, 1);
    QCOMPARE(label(0)->text(), u"10, September"_s);
    QCOMPARE(label(1)->text(), weekLine(u"38"_s));
    QCOMPARE(window->windowTitle(), u"[38] Nuvrel"_s);
    QCOMPARE(button()->text(), u"&Refresh"_s);
}

void TestFrmMain::refreshes_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("click") << "click";
    QTest::newRow("Alt+R") << "Alt+R";
    QTest::newRow("Enter on the button") << "Enter on the button";
    QTest::newRow("Return on the window") << "Return on the window";
    QTest::newRow("keypad Enter on the window") << "keypad Enter on the window";
    QTest::newRow("Space on the button") << "Space on the button";
}

void TestFrmMain::refreshes()
{
    QFETCH(QString, how);
    showActive();
    clock->date = QDate(2000, 9, 17);

    if (how == u"click")
        QTest::mouseClick(button(), Qt::LeftButton);
    else if (how == u"Alt+R")
        QTest::keyClick(window.get(), Qt::Key_R, Qt::AltModifier);
    else if (how == u"Enter on the button")
        QTest::keyClick(button(), Qt::Key_Return);
    else if (how == u"Return on the window")
        QTest::keyClick(window.get(), Qt::Key_Return);
    else if (how == u"keypad Enter on the window")
        QTest::keyClick(window.get(), Qt::Key_Enter, Qt::KeypadModifier);
    else
        QTest::keyClick(button(), Qt::Key_Space);

    QCOMPARE(clock->reads, 2); // at once: no press animation first
    QCOMPARE(label(0)->text(), u"17, September"_s);
    QCOMPARE(label(1)->text(), weekLine(u"39"_s));
    QCOMPARE(window->windowTitle(), u"[39] Nuvrel"_s);
}

void TestFrmMain::pressAfterMidnight_data()
{
    QTest::addColumn<QDate>("before");
    QTest::addColumn<QString>("weekBefore");
    QTest::addColumn<QString>("dateAfter");
    QTest::addColumn<QString>("weekAfter");

    // Each row's date is the Saturday or 31 December the window was opened on.
    QTest::newRow("2000-09-16") << QDate(2000, 9, 16) << u"38"_s << u"17, September"_s << u"39"_s;
    QTest::newRow("2000-12-31") << QDate(2000, 12, 31) << u"54"_s << u"1, January"_s << u"1"_s;
    QTest::newRow("2022-12-31") << QDate(2022, 12, 31) << u"53"_s << u"1, January"_s << u"1"_s;
}

void TestFrmMain::pressAfterMidnight()
{
    QFETCH(QDate, before);
    QFETCH(QString, weekBefore);
    QFETCH(QString, dateAfter);
    QFETCH(QString, weekAfter);

    clock->date = before;
    window = std::make_unique<frmMain>(*clock, TestTexts::englishMonths);
    QCOMPARE(window->windowTitle(), u'[' + weekBefore + u"] Nuvrel"_s);
    QCOMPARE(label(1)->text(), weekLine(weekBefore));

    clock->date = before.addDays(1);
    button()->click();
    QCOMPARE(label(0)->text(), dateAfter);
    QCOMPARE(label(1)->text(), weekLine(weekAfter));
    QCOMPARE(window->windowTitle(), u'[' + weekAfter + u"] Nuvrel"_s);
}

void TestFrmMain::closeKeys_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<bool>("closes");

    QTest::newRow("Ctrl+Q") << QKeyCombination(Qt::ControlModifier, Qt::Key_Q) << true;
    QTest::newRow("Ctrl+W") << QKeyCombination(Qt::ControlModifier, Qt::Key_W) << true;
    QTest::newRow("Escape") << QKeyCombination(Qt::Key_Escape) << true;
    // Linux and Windows both bind it to Close.
    QTest::newRow("Ctrl+F4") << QKeyCombination(Qt::ControlModifier, Qt::Key_F4) << true;
    QTest::newRow("Q") << QKeyCombination(Qt::Key_Q) << false;
    QTest::newRow("Alt+W") << QKeyCombination(Qt::AltModifier, Qt::Key_W) << false;
    QTest::newRow("Ctrl+R") << QKeyCombination(Qt::ControlModifier, Qt::Key_R) << false;
}

void TestFrmMain::closeKeys()
{
    QFETCH(QKeyCombination, key);
    QFETCH(bool, closes);
    showActive();
    // The key reaches the button, which has the focus, and what it leaves the window.
    QTest::keyClick(button(), key.key(), key.keyboardModifiers());
    QCOMPARE(window->isVisible(), !closes);
    QCOMPARE(clock->reads, 1); // no refresh on the way
}

void TestFrmMain::keepsNormalState_data()
{
    QTest::addColumn<Qt::WindowState>("state");
    QTest::addColumn<bool>("askedOfQWindow");

    // Qt's own title bar on Wayland asks the QWindow; a desktop's request comes to the widget.
    QTest::newRow("maximized by Qt's title bar") << Qt::WindowMaximized << true;
    QTest::newRow("full screen by Qt's title bar") << Qt::WindowFullScreen << true;
    QTest::newRow("maximized through the widget") << Qt::WindowMaximized << false;
    QTest::newRow("full screen through the widget") << Qt::WindowFullScreen << false;
}

void TestFrmMain::keepsNormalState()
{
    QFETCH(Qt::WindowState, state);
    QFETCH(bool, askedOfQWindow);
    showActive();
    const QSize size = window->size();
    QCOMPARE(window->minimumSize(), size);
    QCOMPARE(window->maximumSize(), size);

    if (askedOfQWindow)
        window->windowHandle()->setWindowStates(state);
    else
        window->setWindowState(state);
    // Asked to leave the normal state, the window may take the size it is given, until it is normal again.
    QCOMPARE(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QTRY_COMPARE(window->windowHandle()->windowStates(), Qt::WindowNoState);
    QTRY_COMPARE(window->maximumSize(), size);
    QCOMPARE(window->minimumSize(), size);
    QCOMPARE(window->windowState(), Qt::WindowNoState);
    QTRY_COMPARE(window->size(), size);
    QVERIFY(window->isVisible());
}

void TestFrmMain::noTimers()
{
    // Nothing may change by itself: neither the window nor any of its children runs a timer,
    // before or after a refresh, and the clock is read at Load and at each press alone.
    showActive();
    clock->date = QDate(2000, 9, 17);
    QCoreApplication::processEvents();
    QCOMPARE(clock->reads, 1);
    QCOMPARE(label(0)->text(), u"10, September"_s);
    auto timers = [this] {
        QList<QObject *> objects = window->findChildren<QObject *>();
        objects.append(window.get());
        qsizetype count = 0;
        for (QObject *object : objects)
            count += QAbstractEventDispatcher::instance()->registeredTimers(object).size();
        return count;
    };
    QCOMPARE(timers(), 0);
    QTest::keyClick(window.get(), Qt::Key_R, Qt::AltModifier);
    QCOMPARE(timers(), 0);
}

void TestFrmMain::secondPressSameDay()
{
    const QStringList shown = {label(0)->text(), label(1)->text(), window->windowTitle()};
    button()->click();
    button()->click();
    QCOMPARE(clock->reads, 3); // once at Load, once per press
    QCOMPARE((QStringList{label(0)->text(), label(1)->text(), window->windowTitle()}), shown);
}

void TestFrmMain::focus()
{
    showActive();
    QCOMPARE(QApplication::focusWidget(), button());
    QVERIFY(button()->isDefault());
    for (int i = 0; i < 2; ++i)
        QCOMPARE(label(i)->focusPolicy(), Qt::NoFocus);
    QTest::keyClick(window.get(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button());
}

namespace {

// The columns a text inks when drawn unclipped from x = 0, or -1 when it inks none.
int inkRight(const QFont &font, const QString &text)
{
    QImage image(2000, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(0, 60), text);
    painter.end();
    for (int x = image.width() - 1; x >= 0; --x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return x;
        }
    }
    return -1;
}

// The leftmost column a widget's own drawing inks, or -1.
int inkLeft(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != background)
                return x;
        }
    }
    return -1;
}

// The faces Qt really draws `label`'s text with, per-letter fallbacks included; and whether
// any glyph is the missing-glyph box (glyph 0).
QSet<QString> facesDrawn(const QLabel *label, bool *boxes = nullptr)
{
    QTextLayout layout(label->text(), label->font(), label);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QSet<QString> faces;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        faces.insert(run.rawFont().familyName());
        if (boxes && run.glyphIndexes().contains(0))
            *boxes = true;
    }
    return faces;
}

bool installed(const QString &family)
{
    return QFontDatabase::families().contains(family);
}

// A table of POSIX locale names, each row named by its locale.
void addLocaleRows(std::initializer_list<QByteArray> locales)
{
    QTest::addColumn<QByteArray>("locale");
    for (const QByteArray &locale : locales)
        QTest::newRow(locale.constData()) << locale;
}

} // namespace

void TestFrmMain::geometryAt96Dpi_data()
{
    // Locales whose every date text fits the date label: the layout is exactly as described.
    addLocaleRows({"en_US.UTF-8", "ja_JP.UTF-8", "ru_RU.UTF-8", "de_DE.UTF-8", "ar_EG.UTF-8",
#ifndef Q_OS_WIN
                   // Thai fits in Noto Sans Thai (25 px high at 12 pt, fc-query); Windows's Thai faces
                   // are taller and rightly make the window grow.
                   "th_TH.UTF-8"
#endif
    });
}

void TestFrmMain::geometryAt96Dpi()
{
    QFETCH(QByteArray, locale);
    openIn(locale);
    if (window->logicalDpiX() != 96 || window->logicalDpiY() != 96)
        QSKIP("the screen's logical DPI is not 96");
    if (locale.startsWith("th_"))
        QCOMPARE(QFontInfo(label(0)->font()).family(), u"Noto Sans Thai"_s);
    // Twips at 96 dpi: round(twips * 96 / 1440).
    QCOMPARE(window->size(), QSize(250, 170));
    QCOMPARE(window->minimumSize(), window->maximumSize());
    // The date label grows upwards where ink reaches above its line (Arabic's marks), its text
    // where it was; its other edges stay.
    const QRect date = label(0)->geometry();
    QCOMPARE(date.adjusted(0, date.height() - 25, 0, 0), QRect(36, 32, 173, 25));
    if (!locale.startsWith("ar_"))
        QCOMPARE(date, QRect(36, 32, 173, 25));
    QCOMPARE(label(1)->geometry(), QRect(36, 72, 173, 25));
    QCOMPARE(button()->geometry(), QRect(172, 136, 65, 25));
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(label(i)->frameShape(), QFrame::NoFrame);
        QVERIFY(!label(i)->wordWrap());
        QCOMPARE(label(i)->textFormat(), Qt::PlainText);
    }
}

void TestFrmMain::growthFollowsInk_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("heightAt96Dpi");

    // Noto Serif Tibetan's line is 46 px high at 12 pt, its ink 29 px with the stacked letters
    // (fc-query, and the glyphs drawn): the window grows by what the ink needs below the
    // baseline the date line keeps, not by the line.
    QTest::newRow("bo_CN.UTF-8") << "bo_CN.UTF-8"_ba << u"Noto Serif Tibetan"_s << 173;
    // Lohit Devanagari's marks reach 1.4 px above the line: the label grows upwards, and the
    // ink and a clear row on each side fit in the window as designed.
    QTest::newRow("hi_IN.UTF-8") << "hi_IN.UTF-8"_ba << u"Lohit Devanagari"_s << 170;
    // The clear row, exactly, whatever the face.
    for (const char *locale : {"my_MM.UTF-8", "km_KH.UTF-8", "gu_IN.UTF-8", "kn_IN.UTF-8", "si_LK.UTF-8",
                               "lo_LA.UTF-8", "en_US.UTF-8"})
        QTest::newRow(locale) << QByteArray(locale) << QString() << -1;
}

void TestFrmMain::growthFollowsInk()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, face);
    QFETCH(int, heightAt96Dpi);
    openIn(locale);
    if (!face.isEmpty() && !facesDrawn(label(0)).contains(face))
        QSKIP(qPrintable(u"the date line is not drawn in "_s + face));
    // The ink's first and last rows over every month's longest date, as the label draws them.
    int first = INT_MAX;
    int last = INT_MIN;
    for (int month = 1; month <= 12; ++month) {
        clock->date = QDate(2000, month, 28);
        button()->click();
        const QImage image = label(0)->grab().toImage();
        const QRgb background = image.pixel(image.width() - 1, 0);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != background) {
                    first = std::min(first, y);
                    last = std::max(last, y);
                    break;
                }
            }
        }
    }
    QVERIFY(first <= last);
    const int height = qRound(label(0)->height() * label(0)->devicePixelRatioF());
    QVERIFY2(first >= 1 && last <= height - 2, qPrintable(u"ink on rows %1 to %2 of %3"_s.arg(first).arg(last).arg(height)));
    // No more than the one clear row below where the label grew downwards, which moves what lies
    // below it. Upwards it grows by as much as its text starts above it, or its ink needs: that
    // moves nothing.
    const int dpi = window->logicalDpiY();
    const int designedBottom = qRound(480 * dpi / 1440.0) + qRound(372 * dpi / 1440.0);
    if (label(0)->geometry().bottom() + 1 > designedBottom)
        QCOMPARE(last, height - 2);
    if (heightAt96Dpi > 0 && window->logicalDpiY() == 96)
        QCOMPARE(window->height(), heightAt96Dpi);
}

void TestFrmMain::widestDateTextFits_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<int>("month");

    // Among the longest date texts at 12 pt over every installed locale (Noto Sans CJK JP):
    // "28, Esusow Aketseaba-Kɔtɔnimba" is 249 px against the label's 173 at 96 dpi.
    QTest::newRow("ak_GH.UTF-8 5") << "ak_GH.UTF-8"_ba << 5;
    QTest::newRow("mn_MN.UTF-8 12") << "mn_MN.UTF-8"_ba << 12;
    QTest::newRow("so_SO.UTF-8 12") << "so_SO.UTF-8"_ba << 12;
}

void TestFrmMain::widestDateTextFits()
{
    QFETCH(QByteArray, locale);
    QFETCH(int, month);
    // Opened on a short date, the window is already wide enough for the widest: a refresh into
    // it moves nothing.
    openIn(locale);
    const QSize opened = window->size();
    const QRect dateLabel = label(0)->geometry();
    clock->date = QDate(2000, month, 28);
    button()->click();
    QCOMPARE(window->size(), opened);
    QCOMPARE(label(0)->geometry(), dateLabel);

    QVERIFY2(inkRight(label(0)->font(), label(0)->text()) < label(0)->width(), qPrintable(label(0)->text()));
    QVERIFY(window->rect().contains(label(0)->geometry()));
    // The button keeps its distance from the right and bottom edges; the week line stays.
    if (window->logicalDpiX() == 96 && window->logicalDpiY() == 96) {
        QVERIFY(window->width() > 250);
        QCOMPARE(window->width() - button()->geometry().right() - 1, 250 - 237); // as at 172 + 65

        QCOMPARE(window->height() - button()->geometry().bottom() - 1, 170 - 161);
        QCOMPARE(label(1)->geometry(), QRect(36, 72, 173, 25));
    }
}

void TestFrmMain::linesStartTopLeft_data()
{
    // A right-to-left month name still starts at the label's left edge, as the week line does.
    addLocaleRows({"ar_EG.UTF-8", "he_IL.UTF-8", "en_US.UTF-8"});
}

void TestFrmMain::linesStartTopLeft()
{
    QFETCH(QByteArray, locale);
    openIn(locale);
    for (int i = 0; i < 2; ++i) {
        const int left = inkLeft(label(i));
        QVERIFY2(left >= 0 && left <= 3, qPrintable(u"label %1 inks from x = %2"_s.arg(i).arg(left)));
    }
}

void TestFrmMain::fonts()
{
    struct Expected {
        QFont font;
        qreal pointSize;
        int weight;
    };
    const Expected expected[] = {
        {window->font(), 10.2, QFont::Normal},
        {button()->font(), 10.2, QFont::Normal},
        {label(0)->font(), 12, QFont::Normal},
        {label(1)->font(), 12, QFont::Bold},
    };
    // The chain asks for ＭＳ Ｐゴシック first, and the window only for the chain's installed
    // faces; where none is installed, for the whole chain.
    const QStringList chain = Faces::japaneseFamilies();
    QCOMPARE(chain.value(0), TestTexts::preferredFamily);
    const auto firstInstalled = std::find_if(chain.begin(), chain.end(), installed);
    const QString first = firstInstalled == chain.end() ? chain.first() : *firstInstalled;
    for (const auto &[font, pointSize, weight] : expected) {
        QCOMPARE(font.families().value(0), first);
        // Drawn in the face Qt picks for the whole chain.
        QCOMPARE(QFontInfo(font).family(), QFontInfo(Faces::japanese(pointSize, QFont::Weight(weight))).family());
        QCOMPARE(font.pointSizeF(), pointSize);
        QCOMPARE(font.weight(), weight);
        QVERIFY(!font.italic() && !font.underline() && !font.strikeOut());
    }
    QCOMPARE(button()->font(), window->font());
}

void TestFrmMain::oneFacePerWord_data()
{
    // Month names with letters Noto Sans CJK JP lacks (fc-query): accented Greek vowels (ί),
    // Akan's Ɔ and ɛ, Mongolian's ү and ө, and all of Hebrew.
    addLocaleRows({"el_GR.UTF-8", "ak_GH.UTF-8", "mn_MN.UTF-8", "he_IL.UTF-8"});
}

void TestFrmMain::oneFacePerWord()
{
    QFETCH(QByteArray, locale);
    openIn(locale);
    // The faces Qt really draws each date text with, per-letter fallbacks included.
    for (int month = 1; month <= 12; ++month) {
        clock->date = QDate(2000, month, 28);
        button()->click();
        QTextLayout layout(label(0)->text(), label(0)->font(), label(0));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QSet<QString> faces;
        for (const QGlyphRun &run : layout.glyphRuns())
            faces.insert(run.rawFont().familyName());
        QVERIFY2(faces.size() == 1, qPrintable(label(0)->text() + u": "_s + faces.values().join(u", "_s)));
    }
}

void TestFrmMain::oneDesignPerDateLine_data()
{
    // Faces for these scripts have no Latin digits or comma (Noto Sans Myanmar, Khmer, Thai,
    // Ethiopic; Noto Kufi Arabic no comma): Qt would take them from a fallback of fontconfig's,
    // VL Gothic where it is installed (FC_LANG=ja), a monospace face. en_US and ru_RU: the
    // Japanese face draws it all.
    addLocaleRows({"my_MM.UTF-8", "km_KH.UTF-8", "th_TH.UTF-8", "am_ET.UTF-8", "ps_AF.UTF-8", "ur_PK.UTF-8",
                   "bo_CN.UTF-8", "en_US.UTF-8", "ru_RU.UTF-8"});
}

void TestFrmMain::oneDesignPerDateLine()
{
    QFETCH(QByteArray, locale);
    openIn(locale);
    // Every glyph of the date line, day and comma included, from the month's face, or else from
    // the face the week line's digits come from.
    const QString monthFace = QRawFont::fromFont(label(0)->font()).familyName();
    const QString chainFace = QRawFont::fromFont(label(1)->font()).familyName();
    for (int month = 1; month <= 12; ++month) {
        clock->date = QDate(2000, month, 28);
        button()->click();
        bool boxes = false;
        const QSet<QString> faces = facesDrawn(label(0), &boxes);
        if (boxes)
            QSKIP(qPrintable(u"no face for "_s + label(0)->text() + u" is installed (Debian fonts-noto-core)"_s));
        QSet<QString> others = faces;
        others.remove(monthFace);
        others.remove(chainFace);
        QVERIFY2(others.isEmpty(), qPrintable(label(0)->text() + u": "_s + faces.values().join(u", "_s)));
    }
}

void TestFrmMain::sansFace_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("face");

    // Debian's fonts-noto-core has a sans and a serif face for each of these scripts.
    QTest::newRow("si_LK.UTF-8") << "si_LK.UTF-8"_ba << u"Noto Sans Sinhala"_s;
    QTest::newRow("kn_IN.UTF-8") << "kn_IN.UTF-8"_ba << u"Noto Sans Kannada"_s;
    QTest::newRow("gu_IN.UTF-8") << "gu_IN.UTF-8"_ba << u"Noto Sans Gujarati"_s;
}

void TestFrmMain::sansFace()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, face);
    if (!installed(face))
        QSKIP(qPrintable(face + u" is not installed (Debian fonts-noto-core)"_s));
    openIn(locale);
    QCOMPARE(facesDrawn(label(0)), QSet<QString>{face});
}

void TestFrmMain::japaneseFaceKept_data()
{
    // Noto Sans CJK JP, VL PGothic and IPAPGothic have every letter of these names (fc-query).
    addLocaleRows({"en_US.UTF-8", "ja_JP.UTF-8", "ru_RU.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"});
}

void TestFrmMain::japaneseFaceKept()
{
    QFETCH(QByteArray, locale);
    const QStringList japanese = {u"Noto Sans CJK JP"_s, u"VL PGothic"_s, u"IPAPGothic"_s};
    if (!installed(TestTexts::preferredFamily) && std::none_of(japanese.begin(), japanese.end(), installed))
        QSKIP("no Japanese face is installed (Debian fonts-noto-cjk or fonts-vlgothic)");
    openIn(locale);
    // The date line keeps the week line's faces, in the same order.
    QCOMPARE(label(0)->font().families(), label(1)->font().families());
}

void TestFrmMain::faceDrawsEvenly()
{
    // Japanese faces whose Latin, Greek and Cyrillic are proportional (fc-query: their advances
    // differ per letter); IPAPGothic and Takao draw Greek and Cyrillic one em wide.
    const QStringList proportional = {u"Noto Sans CJK JP"_s, u"VL PGothic"_s};
    if (!installed(TestTexts::preferredFamily) && std::none_of(proportional.begin(), proportional.end(), installed))
        QSKIP("no Japanese face with proportional Greek and Cyrillic is installed (Debian fonts-noto-cjk or fonts-vlgothic)");
    const QFontMetricsF metrics(label(0)->font());
    for (const QString &word : {u"\u0441\u0435\u043D\u0442\u044F\u0431\u0440\u044F"_s,
                                u"\u03A3\u03B5\u03C0\u03C4\u03B5\u03BC\u03B2\u03C1\u03AF\u03BF\u03C5"_s}) {
        QSet<qreal> advances;
        for (const QChar letter : word)
            advances.insert(metrics.horizontalAdvance(letter));
        QVERIFY2(advances.size() > 1, qPrintable(word + u" is drawn in cells of one width"_s));
    }
}

void TestFrmMain::weekLineHasRealBold()
{
    // A face that ships a bold style (fc-list :style=Bold) is drawn bold, not emboldened.
    const QStringList withBold = {u"Noto Sans CJK JP"_s};
    if (!installed(TestTexts::preferredFamily) && std::none_of(withBold.begin(), withBold.end(), installed))
        QSKIP("no Japanese face with a bold style is installed (Debian fonts-noto-cjk)");
    // The face actually drawn with: an emboldened regular face keeps its own style name.
    const QRawFont face = QRawFont::fromFont(label(1)->font());
    QVERIFY(QFontInfo(label(1)->font()).bold());
    if (face.styleName().isEmpty()) {
        // Wine's font database names no style for the face drawn: the family has a bold style,
        // which Qt takes before it would embolden the regular one.
        const QStringList styles = QFontDatabase::styles(face.familyName());
        QVERIFY2(!styles.filter(u"Bold"_s, Qt::CaseInsensitive).isEmpty(), qPrintable(styles.join(u", "_s)));
        return;
    }
    QVERIFY2(face.styleName().contains(u"Bold"_s, Qt::CaseInsensitive),
             qPrintable(face.familyName() + u' ' + face.styleName()));
}

void TestFrmMain::noBoxes_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QFontDatabase::WritingSystem>("script");

    QTest::newRow("hi_IN.UTF-8") << "hi_IN.UTF-8"_ba << QFontDatabase::Devanagari;
    QTest::newRow("ar_EG.UTF-8") << "ar_EG.UTF-8"_ba << QFontDatabase::Arabic;
    QTest::newRow("ru_RU.UTF-8") << "ru_RU.UTF-8"_ba << QFontDatabase::Cyrillic;
}

void TestFrmMain::noBoxes()
{
    QFETCH(QByteArray, locale);
    QFETCH(QFontDatabase::WritingSystem, script);
    if (QFontDatabase::families(script).isEmpty())
        QSKIP("no font for this script is installed (Debian fonts-noto-core has them all)");
    openIn(locale);
    // Glyph 0 is the face's missing-glyph box.
    QTextLayout layout(label(0)->text(), label(0)->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        QVERIFY2(!glyphs.contains(0), qPrintable(run.rawFont().familyName() + u": "_s + label(0)->text()));
    }
}

namespace {
qint64 residentKiB()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return qint64(counters.WorkingSetSize / 1024);
#else
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    // /proc files have no size: read them whole rather than up to atEnd().
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
#endif
}
} // namespace

void TestFrmMain::icon()
{
    const QIcon icon = window->windowIcon();
    QCOMPARE(icon.availableSizes(), (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}}));
    // The drawing's frame colour (#1f3a68) on the left edge of the 32 px image, halfway down.
    const QImage image = icon.pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(QColor(image.pixel(2, 16)).name(), u"#1f3a68"_s);
}

void TestFrmMain::manyRefreshesKeepMemory()
{
    showActive();
    auto refresh = [this](int times) {
        for (int i = 0; i < times; ++i) {
            clock->date = clock->date.addDays(1);
            button()->click();
            if (i % 100 == 99)
                QCoreApplication::processEvents(); // let it repaint
        }
    };
    refresh(100);
    const qint64 settled = residentKiB();
    QVERIFY(settled > 0);
    refresh(9900);
#ifndef __SANITIZE_ADDRESS__ // AddressSanitizer's allocator keeps memory of its own: there RSS tells nothing
    QVERIFY2(residentKiB() - settled < 1024, qPrintable(u"%1 KiB, then %2 KiB"_s.arg(settled).arg(residentKiB())));
#endif

    // 10,000 days after 2000-09-10 (GNU date); week 5 by date +%U, 1 January 2028 being a Saturday.
    QCOMPARE(clock->date, QDate(2028, 1, 27));
    QCOMPARE(clock->reads, 10001);
    QCOMPARE(label(0)->text(), u"27, January"_s);
    QCOMPARE(label(1)->text(), weekLine(u"5"_s));
    QCOMPARE(window->windowTitle(), u"[5] Nuvrel"_s);
}

void TestFrmMain::failingCaptionEndsProgram_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<QStringList>("seen");

    // What failing_window prints while the error message is up, newlines as \n.
    QTest::newRow("title fails at Load")
        << "load"
        << QStringList{u"boxTitle=Nuvrel"_s, u"boxText=Run-time error '7':\\n\\nOut of memory"_s,
                       u"boxButtons=1 OK"_s, u"label0=16, September"_s,
                       u"label1="_s + weekLine(u"38"_s), u"title=Nuvrel"_s, u"visible=no"_s};
    const QStringList failedRefresh = {u"boxTitle=Nuvrel"_s,
                                       u"boxText=Run-time error '-2147467259 (80004005)':\\n\\nAutomation error"_s,
                                       u"boxButtons=1 OK"_s,
                                       u"label0=17, September"_s,
                                       u"label1="_s + weekLine(u"38"_s),
                                       u"title=[38] Nuvrel"_s,
                                       u"visible=yes"_s};
    QTest::newRow("week line fails at refresh") << "refresh" << failedRefresh;
    // Return reaches the window, not the button: its refresh must go through the same error handling.
    QTest::newRow("week line fails at Return") << "return" << failedRefresh;
}

void TestFrmMain::failingCaptionEndsProgram()
{
    QFETCH(QString, when);
    QFETCH(QStringList, seen);

    QProcess process;
    // Text mode reads Windows' "\r\n" line ends as "\n".
    process.start(QString::fromUtf8(FAILING_WINDOW), {when}, QIODevice::ReadOnly | QIODevice::Text);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, seen);
}

QTEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
