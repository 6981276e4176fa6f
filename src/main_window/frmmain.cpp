// SPDX-License-Identifier: MIT
#include "frmmain.h"

#include "accessibility.h"
#include "calendartexts.h"
#include "clock.h"
#include "dateink.h"
#include "destroywatcher.h"
#include "eventboundary.h"
#include "faces.h"
#include "mnemonics.h"
#include "normalstate.h"
#include "runtimeerror.h"
#include "windowframe.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResource>
#include <QTextLayout>

#include <cmath>
#include <tuple>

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

QLabel *createLabel(QWidget *form, const TwipRect &rect, QFont::Weight weight)
{
    auto *label = new QLabel(form);
    label->setObjectName(u"lblMain"_s);
    label->setFont(Faces::installed(Faces::japanese(12, weight)));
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
    for (int size : {16, 24, 32, 48}) {
        const QByteArray pixels = QResource(u":/icons/nuvrel-%1.rgba"_s.arg(size)).uncompressedData();
        Q_ASSERT(pixels.size() == size * size * 4);
        icon.addPixmap(QPixmap::fromImage(QImage(reinterpret_cast<const uchar *>(pixels.constData()), size, size,
                                                 QImage::Format_RGBA8888_Premultiplied)
                                              .copy()));
    }
    return icon;
}

} // namespace

frmMain::frmMain(const Clock &clock, CalendarTexts::MonthNames monthNames, const QString &language,
                 Runtime::CaptionSetter setCaption, QWidget *parent)
    // A fixed window: close and minimize, no maximize box, and on Windows no sizing border.
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_clock(clock)
    , m_monthNames(std::move(monthNames))
    , m_setCaption(std::move(setCaption))
    , lblMain{createLabel(this, lblMainRects[0], QFont::Normal), createLabel(this, lblMainRects[1], QFont::Bold)}
    , cmdMain(new QPushButton(u"&Refresh"_s, this))
{
    setObjectName(u"frmMain"_s);
    setWindowTitle(u"Nuvrel"_s);
    setWindowIcon(iconFromPixels());
    setFont(Faces::installed(Faces::japanese(10.2, QFont::Normal)));
    setFixedSize(fromTwips(clientWidth, logicalDpiX()), fromTwips(clientHeight, logicalDpiY()));
    WindowFrame::offerNoResize(this);
    new NormalState(this);
    watchForDestruction(this);

    // Where the Japanese face lacks a letter of the month names, Qt would take that letter alone
    // from another face: the date line is drawn in one face that has them all instead.
    lblMain[0]->setFont(Faces::covering(lblMain[0]->font(), {m_monthNames.begin(), m_monthNames.end()}, language));

    cmdMain->setObjectName(u"cmdMain"_s);
    cmdMain->setGeometry(fromTwips(cmdMainRect, this));
    cmdMain->setDefault(true);
    cmdMain->setFocus();
    cmdMain->installEventFilter(this);
    Mnemonics::followDesktop(cmdMain);
    connect(cmdMain, &QPushButton::clicked, this, [this] { Runtime::raiseEvent(this, [this] { cmdMainClick(); }); });
    Accessibility::install(this);

    Runtime::raiseEvent(this, [this] { formLoad(); });
}

void frmMain::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    if (visible)
        WindowFrame::offerNoResize(this);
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
    // The desktop's close and quit keys, and Escape as in a dialog, close the window as its title
    // bar does. Qt binds no quit key on Windows: Ctrl+Q closes it there too.
    if (event->matches(QKeySequence::Close) || event->matches(QKeySequence::Quit)
        || event->matches(QKeySequence::Cancel)
        || event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Q)) {
        close();
        return;
    }
    // Outside dialogs Qt gives the default button no Enter key: route it here.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        cmdMain->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

// The space a date leaves between the comma's ink and the month name's pen position.
qreal gapAfterComma(const QFont &font)
{
    const QFontMetricsF metrics(font);
    return metrics.horizontalAdvance(u", "_s) - metrics.boundingRect(u',').right();
}

} // namespace

void frmMain::fitDateTexts()
{
    // Every date text of the user's month names shows whole: as wide as the widest (the widest
    // day before each month), its ink a clear pixel inside the label's top and bottom edges, so
    // that a partly covered row still shows. Its day stands where it stands in the week line's
    // faces, whatever face draws the month names, and leaves the same space after the comma: the
    // date line looks the same in every language. Where the ink reaches above the label, the
    // label grows upwards; where below or to the right, the label grows by the difference and
    // what lies right of or below it moves with it; elsewhere the layout stays as designed.
    // Measured once: a refresh never moves anything. Without a screen there are no pixels to
    // measure, and Qt shows no window.
    if (!screen())
        return;
    QLabel *label = lblMain[0];
    QFont designFont = lblMain[1]->font();
    designFont.setWeight(QFont::Normal);
    if (label->font() != designFont) {
        QFont font = label->font();
        font.setWordSpacing(gapAfterComma(designFont) - gapAfterComma(font));
        label->setFont(font);
    }

    const QFontMetricsF metrics(label->font(), label);
    int widestDay = 1;
    qreal widestDayWidth = 0;
    for (int day = 1; day <= 31; ++day) {
        if (const qreal width = metrics.horizontalAdvance(QString::number(day)); width > widestDayWidth) {
            widestDay = day;
            widestDayWidth = width;
        }
    }
    const int dayLength = int(QString::number(widestDay).size());
    QStringList texts;
    qreal widest = 0;
    for (const QString &month : m_monthNames) {
        texts.append(CalendarTexts::dateText(widestDay, month));
        QTextLayout layout(texts.last(), label->font(), label);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        widest = std::max(widest, line.naturalTextWidth());
    }

    // The ink as the label draws it, on the screen's own pixels: marks and stacked letters reach
    // past a face's ascent and descent, and a face's line can be far taller than its ink
    // (Tibetan's), so neither is a measure. So is the day's last row, where the digits stand.
    const qreal scale = devicePixelRatioF();
    const QRect designed = label->geometry();
    QLabel reference;
    reference.setFont(designFont);
    reference.setTextFormat(label->textFormat());
    reference.setAlignment(label->alignment());
    reference.setGeometry(designed);
    const QString day = QString::number(widestDay);
    const int baseline = DateInk::lastRowOf(&reference, day, dayLength, 0, scale);
    auto dayRow = [&](int inset) { return DateInk::lastRowOf(label, texts.first(), dayLength, inset, scale); };
    int inset = int(std::lround((baseline - dayRow(0)) / scale));
    // Snapped to whole device pixels, a step of the inset can move the line by one more or less.
    for (int step : {-1, 1}) {
        if (std::abs(dayRow(inset + step) - baseline) < std::abs(dayRow(inset) - baseline))
            inset += step;
    }
    // Raised by as much as the text starts above it (a face with a taller line than the week
    // line's), the label keeps the text's place: a margin cannot be negative.
    int raised = std::max(0, -inset);
    inset += raised;
    auto place = [&] {
        label->setGeometry(designed.adjusted(0, -raised, 0, 0));
        label->setContentsMargins(0, inset, 0, 0);
    };
    place();
    auto inkRows = [&] { return DateInk::rows(label, texts, widest, inset, scale); };
    auto [inkTop, inkBottom] = inkRows();
    // Raised until the topmost ink row has one clear row above it, and grown until the lowest has
    // one below: rows the label covers whole, at a fractional scale too.
    auto firstRow = [&] { return int(std::ceil(label->y() * scale)); };
    while (inkTop <= firstRow() && label->y() > 0) {
        const int step = std::max(1, int(std::floor((firstRow() + 1 - inkTop) / scale)));
        raised += step;
        inset += step;
        place();
        std::tie(inkTop, inkBottom) = inkRows();
    }
    int height = label->height();
    while (int(std::floor((label->y() + height) * scale)) - 2 < inkBottom)
        ++height;

    const QSize overflow(std::max(0, int(std::ceil(widest)) - designed.width()),
                         std::max(0, label->y() + height - designed.y() - designed.height()));
    label->resize(designed.width() + overflow.width(), height);
    if (overflow.isNull())
        return;
    setFixedSize(size() + overflow);
    lblMain[1]->move(lblMain[1]->pos() + QPoint(0, overflow.height()));
    cmdMain->move(cmdMain->pos() + QPoint(overflow.width(), overflow.height()));
}

void frmMain::formLoad()
{
    fitDateTexts();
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
