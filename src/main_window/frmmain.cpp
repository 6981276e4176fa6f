// SPDX-License-Identifier: MIT
#include "frmmain.h"

#include "calendartexts.h"
#include "clock.h"
#include "eventboundary.h"
#include "runtimeerror.h"

#include <QAccessibleWidget>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QResource>

// A static library's resources register only when asked, from outside any namespace.
static void initIconResource()
{
    Q_INIT_RESOURCE(icons);
}

namespace {

// The window description. Positions and sizes are in twips, 1440 per logical inch.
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

// "ＭＳ Ｐゴシック" first; where it is missing, proportional Japanese sans faces Debian ships.
QFont japaneseFont(qreal pointSize, QFont::Weight weight)
{
    QFont font;
    font.setFamilies({QStringLiteral(u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
                      QStringLiteral("TakaoPGothic")});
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
    label->setObjectName(QStringLiteral("lblMain"));
    label->setFont(japaneseFont(12, weight));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFocusPolicy(Qt::NoFocus);
    label->setGeometry(fromTwips(rect, form));
    return label;
}

// Screen readers announce a top-level QWidget as a filler; this one is the application's window.
QAccessibleInterface *accessibleForm(const QString &className, QObject *object)
{
    if (className == u"frmMain" && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

// Raw pixels, not PNG: reading an image would load Qt's image plugins and a decoder at start.
QIcon iconFromPixels()
{
    initIconResource();
    QIcon icon;
    for (int size : {16, 32, 48}) {
        const QByteArray pixels = QResource(QStringLiteral(":/icons/nuvrel-%1.rgba").arg(size)).uncompressedData();
        Q_ASSERT(pixels.size() == size * size * 4);
        icon.addPixmap(QPixmap::fromImage(QImage(reinterpret_cast<const uchar *>(pixels.constData()), size, size,
                                                 QImage::Format_RGBA8888_Premultiplied)
                                              .copy()));
    }
    return icon;
}

} // namespace

frmMain::frmMain(const Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , lblMain(QStringLiteral("lblMain"),
              {createLabel(this, lblMainRects[0], QFont::Normal), createLabel(this, lblMainRects[1], QFont::Bold)})
    , cmdMain(new QPushButton(QStringLiteral("&Refresh"), this))
{
    setObjectName(QStringLiteral("frmMain"));
    QAccessible::installFactory(accessibleForm);
    setWindowTitle(QStringLiteral("Nuvrel"));
    setWindowIcon(iconFromPixels());
    setFont(japaneseFont(10.2, QFont::Normal));
    setFixedSize(fromTwips(clientWidth, logicalDpiX()), fromTwips(clientHeight, logicalDpiY()));

    cmdMain->setObjectName(QStringLiteral("cmdMain"));
    cmdMain->setGeometry(fromTwips(cmdMainRect, this));
    cmdMain->setDefault(true);
    cmdMain->setFocus();
    cmdMain->installEventFilter(this);
    connect(cmdMain, &QPushButton::clicked, this, [this] { Runtime::raiseEvent(this, [this] { cmdMainClick(); }); });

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

void frmMain::formLoad()
{
    ShowWeek();
}

void frmMain::cmdMainClick()
{
    ShowWeek();
}

void frmMain::ShowWeek()
{
    // One reading of the clock, so all three texts agree even across midnight.
    const QDate today = m_clock.today();
    const QString weekText = CalendarTexts::weekText(today);

    QLabel *label = nullptr;
    Runtime::check(lblMain.item(0, label), lblMain.name(), "Item");
    Runtime::check(Runtime::setCaption(label, CalendarTexts::dateText(today, QLocale::system())), label->objectName(),
                   "Caption");

    Runtime::check(lblMain.item(1, label), lblMain.name(), "Item");
    Runtime::check(Runtime::setCaption(label, CalendarTexts::weekLine(weekText)), label->objectName(), "Caption");

    Runtime::check(Runtime::setCaption(this, CalendarTexts::titleText(weekText)), objectName(), "Caption");
}
