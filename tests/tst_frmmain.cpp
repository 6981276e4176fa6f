// SPDX-License-Identifier: MIT
#include "fakeclock.h"
#include "frmmain.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

#include <memory>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <psapi.h>
#endif

namespace {
QString weekLine(const QString &week)
{
    return u"\u4ECA\u9031\u306F \u7B2C "_s + week + u" \u9031\u76EE"_s;
}
} // namespace

// Expected texts follow the calendar rule (weeks from Sunday, week 1 holds
// 1 January) and the en_US month names CTest sets as the system locale.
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
    void nothingChangesWithoutPress();
    void secondPressSameDay();
    void focus();
    void geometryAt96Dpi();
    void fonts();
    void icon();
    void manyRefreshesKeepMemory();
    void failingCaptionEndsProgram_data();
    void failingCaptionEndsProgram();

private:
    QLabel *label(int index) const { return window->findChildren<QLabel *>(QStringLiteral("lblMain")).at(index); }
    QPushButton *button() const { return window->findChild<QPushButton *>(QStringLiteral("cmdMain")); }
    void showActive();

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<frmMain> window;
};

void TestFrmMain::init()
{
    clock = std::make_unique<FakeClock>(QDate(2000, 9, 10));
    window = std::make_unique<frmMain>(*clock);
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
    window = std::make_unique<frmMain>(*clock);
    QCOMPARE(window->windowTitle(), u'[' + weekBefore + u"] Nuvrel"_s);
    QCOMPARE(label(1)->text(), weekLine(weekBefore));

    clock->date = before.addDays(1);
    button()->click();
    QCOMPARE(label(0)->text(), dateAfter);
    QCOMPARE(label(1)->text(), weekLine(weekAfter));
    QCOMPARE(window->windowTitle(), u'[' + weekAfter + u"] Nuvrel"_s);
}

void TestFrmMain::nothingChangesWithoutPress()
{
    showActive();
    clock->date = QDate(2000, 9, 17);
    QTest::qWait(200); // longer than any click animation; nothing is scheduled
    QCOMPARE(clock->reads, 1);
    QCOMPARE(label(0)->text(), u"10, September"_s);
    QCOMPARE(window->windowTitle(), u"[38] Nuvrel"_s);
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

void TestFrmMain::geometryAt96Dpi()
{
    if (window->logicalDpiX() != 96 || window->logicalDpiY() != 96)
        QSKIP("the screen's logical DPI is not 96");
    // Twips at 96 dpi: round(twips * 96 / 1440).
    QCOMPARE(window->size(), QSize(250, 170));
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QCOMPARE(label(0)->geometry(), QRect(36, 32, 173, 25));
    QCOMPARE(label(1)->geometry(), QRect(36, 72, 173, 25));
    QCOMPARE(button()->geometry(), QRect(172, 136, 65, 25));
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(label(i)->alignment(), Qt::AlignLeft | Qt::AlignTop);
        QCOMPARE(label(i)->frameShape(), QFrame::NoFrame);
        QVERIFY(!label(i)->wordWrap());
        QCOMPARE(label(i)->textFormat(), Qt::PlainText);
    }
}

void TestFrmMain::fonts()
{
    const QString preferred = u"\uFF2D\uFF33\u0020\uFF30\u30B4\u30B7\u30C3\u30AF"_s;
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
    for (const auto &[font, pointSize, weight] : expected) {
        QCOMPARE(font.families().value(0), preferred);
        QCOMPARE(font.families().value(1), u"IPAPGothic"_s);
        QCOMPARE(font.pointSizeF(), pointSize);
        QCOMPARE(font.weight(), weight);
        QVERIFY(!font.italic() && !font.underline() && !font.strikeOut());
    }
    QCOMPARE(button()->font(), window->font());
    // Where the preferred face is missing, the first Japanese fallback that is installed takes its place.
    const QFontInfo resolved(label(1)->font());
    if (!QFontDatabase::families().contains(preferred) && QFontDatabase::families().contains(u"IPAPGothic"_s))
        QCOMPARE(resolved.family(), u"IPAPGothic"_s);
    QCOMPARE(resolved.bold(), true);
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
    QCOMPARE(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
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
    QTest::newRow("week line fails at refresh")
        << "refresh"
        << QStringList{u"boxTitle=Nuvrel"_s,
                       u"boxText=Run-time error '-2147467259 (80004005)':\\n\\nAutomation error"_s,
                       u"boxButtons=1 OK"_s,
                       u"label0=17, September"_s,
                       u"label1="_s + weekLine(u"38"_s),
                       u"title=[38] Nuvrel"_s,
                       u"visible=yes"_s};
}

void TestFrmMain::failingCaptionEndsProgram()
{
    QFETCH(QString, when);
    QFETCH(QStringList, seen);

    QProcess process;
    // Text mode reads Windows' "\r\n" line ends as "\n".
    process.start(QStringLiteral(FAILING_WINDOW), {when}, QIODevice::ReadOnly | QIODevice::Text);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, seen);
}

QTEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
