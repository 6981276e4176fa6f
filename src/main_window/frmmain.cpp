// SPDX-License-Identifier: MIT
#include "frmmain.h"

#include "accessibility.h"
#include "calendartexts.h"
#include "clock.h"
#include "eventboundary.h"
#include "runtimeerror.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResource>

#include <cmath>

using namespace Qt::StringLiterals;

// A static library's resources register only when asked, from outside any namespace.
static void initIconResource()
{
    Q_INIT_RESOURCE(icons);
}

namespace {

// The window as it was designed (its form description): positions and sizes in twips,
// 1440 per logical inch, turned into pixels at the screen's logical DPI.
struct TwipRect {
    int left, top, width, height;
};
constexpr int clientWidth = 3744;
constexpr int clientHeight = 2556;
constexpr TwipRect lblMainRects[] = {{540, 480, 2592, 372}, {540, 1080, 2592, 372}};
constexpr TwipRect cmdMainRect = {2580, 2040, 972, 372};

int fromTwips(int twips, int dpi)
{
    return qRound(twips * dpi / 1440.0);
}

QRect fromTwips(const TwipRect &rect, const QWidget *widget)
{
    const int dpiX = widget->logicalDpiX();
    const int dpiY = widget->logicalDpiY();
    return {fromTwips(rect.left, dpiX), fromTwips(rect.top, dpiY), fromTwips(rect.width, dpiX),
            fromTwips(rect.height, dpiY)};
}

// "ＭＳ Ｐゴシック" first; where it is missing, proportional Japanese sans faces Debian ships, best
// first: Noto Sans CJK JP has a real bold and proportional Latin, Greek and Cyrillic; VL PGothic
// proportional letters but no bold; IPAPGothic and Takao draw Greek and Cyrillic full-width.
// Scripts none of them has come from the system's per-glyph fallback.
QFont japaneseFont(qreal pointSize, QFont::Weight weight)
{
    QFont font;
    font.setFamilies({u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF"_s,
                      u"Noto Sans CJK JP"_s, u"VL PGothic"_s, u"IPAPGothic"_s,
                      u"TakaoPGothic"_s});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

QLabel *createLabel(QWidget *form, const TwipRect &rect, QFont::Weight weight)
{
    auto *label = new QLabel(form);
    label->setObjectName(u"lblMain"_s);
    label->setFont(japaneseFont(12, weight));
    label->setTextFormat(Qt::PlainText);
    // Absolute: a right-to-left month name still starts at the left, like the week line.
    label->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop);
    label->setFocusPolicy(Qt::NoFocus);
    label->setGeometry(fromTwips(rect, form));
    return label;
}

// Raw pixels, not PNG: reading an image would load Qt's image plugins and a decoder at start.
QIcon iconFromPixels()
{
    initIconResource();
    QIcon icon;
    for (int size : {16, 32, 48}) {
        const QByteArray pixels = QResource(u":/icons/nuvrel-%1.rgba"_s.arg(size)).uncompressedData();
        Q_ASSERT(pixels.size() == size * size * 4);
        icon.addPixmap(QPixmap::fromImage(QImage(reinterpret_cast<const uchar *>(pixels.constData()), size, size,
                                                 QImage::Format_RGBA8888_Premultiplied)
                                              .copy()));
    }
    return icon;
}

} // namespace

frmMain::frmMain(const Clock &clock, CalendarTexts::MonthNames monthNames, Runtime::CaptionSetter setCaption,
                 QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_monthNames(std::move(monthNames))
    , m_setCaption(std::move(setCaption))
    , lblMain{createLabel(this, lblMainRects[0], QFont::Normal), createLabel(this, lblMainRects[1], QFont::Bold)}
    , cmdMain(new QPushButton(u"&Refresh"_s, this))
{
    setObjectName(u"frmMain"_s);
    setWindowTitle(u"Nuvrel"_s);
    setWindowIcon(iconFromPixels());
    setFont(japaneseFont(10.2, QFont::Normal));
    setFixedSize(fromTwips(clientWidth, logicalDpiX()), fromTwips(clientHeight, logicalDpiY()));

    cmdMain->setObjectName(u"cmdMain"_s);
    cmdMain->setGeometry(fromTwips(cmdMainRect, this));
    cmdMain->setDefault(true);
    cmdMain->setFocus();
    cmdMain->installEventFilter(this);
    connect(cmdMain, &QPushButton::clicked, this, [this] { Runtime::raiseEvent(this, [this] { cmdMainClick(); }); });
    Accessibility::install(this);

    Runtime::raiseEvent(this, [this] { formLoad(); });
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    // Alt+R presses the button at once, as Enter does; Qt would first show it pressed for 100 ms.
    if (watched == cmdMain && event->type() == QEvent::Shortcut) {
        cmdMain->setFocus(Qt::ShortcutFocusReason);
        cmdMain->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmMain::keyPressEvent(QKeyEvent *event)
{
    // Outside dialogs Qt gives the default button no Enter key: route it here.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        cmdMain->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmMain::fitDateText()
{
    // The widest date text of the user's month names: the widest day before the widest month.
    // Where it overflows the date label, the label and the window grow by the difference and the
    // button keeps its distance from the right edge; elsewhere the layout stays as described.
    QLabel *label = lblMain[0];
    const QFontMetricsF metrics(label->font(), label);
    int widestDay = 1;
    qreal widestDayWidth = 0;
    for (int day = 1; day <= 31; ++day) {
        if (const qreal width = metrics.horizontalAdvance(QString::number(day)); width > widestDayWidth) {
            widestDay = day;
            widestDayWidth = width;
        }
    }
    qreal widest = 0;
    for (const QString &month : m_monthNames)
        widest = std::max(widest, metrics.horizontalAdvance(CalendarTexts::dateText(widestDay, month)));
    const int overflow = int(std::ceil(widest)) - label->width();
    if (overflow <= 0)
        return;
    label->resize(label->width() + overflow, label->height());
    setFixedSize(width() + overflow, height());
    cmdMain->move(cmdMain->x() + overflow, cmdMain->y());
}

void frmMain::formLoad()
{
    fitDateText();
    ShowWeek();
}

void frmMain::cmdMainClick()
{
    ShowWeek();
    Q_EMIT refreshed();
}

void frmMain::ShowWeek()
{
    // One reading of the clock, so all three texts agree even across midnight.
    const QDate today = m_clock.today();
    const QString weekText = CalendarTexts::weekText(today);

    assignCaption(lblMain[0], CalendarTexts::dateText(today, m_monthNames));
    assignCaption(lblMain[1], CalendarTexts::weekLine(weekText));
    assignCaption(this, CalendarTexts::titleText(weekText));
}

void frmMain::assignCaption(QWidget *control, const QString &text)
{
    Runtime::check(m_setCaption(control, text), control->objectName(), "Caption");
}
