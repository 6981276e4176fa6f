// SPDX-License-Identifier: MIT
#include "mnemonics.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QProxyStyle>

using namespace Qt::StringLiterals;

namespace {

// The application's style, underlining mnemonics only while Alt is held on the button it watches.
class AltHeldStyle : public QProxyStyle
{
public:
    explicit AltHeldStyle(QAbstractButton *button)
        : m_button(button)
    {
        button->installEventFilter(this);
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_UnderlineShortcut)
            return m_altHeld;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto *key = static_cast<QKeyEvent *>(event);
            // The modifiers an Alt key's own event carries differ between platforms.
            if (key->key() == Qt::Key_Alt)
                setAltHeld(event->type() == QEvent::KeyPress);
            else
                setAltHeld(key->modifiers() & Qt::AltModifier);
            break;
        }
        case QEvent::FocusOut:
        case QEvent::Hide:
            setAltHeld(false);
            break;
        default:
            break;
        }
        return QProxyStyle::eventFilter(watched, event);
    }

private:
    void setAltHeld(bool held)
    {
        if (held == m_altHeld)
            return;
        m_altHeld = held;
        m_button->update();
    }

    QAbstractButton *const m_button;
    bool m_altHeld = false;
};

// GNOME (GTK) and KDE (Breeze, by default) show mnemonics only while Alt is held.
bool desktopShowsOnAlt()
{
    const QList<QByteArray> desktops = qgetenv("XDG_CURRENT_DESKTOP").split(':');
    return desktops.contains("GNOME") || desktops.contains("KDE");
}

} // namespace

void Mnemonics::followDesktop(QAbstractButton *button)
{
    // A desktop's own style (Breeze, Windows') already shows them as its desktop does.
    const QString style = QApplication::style()->name();
    if (style.compare(u"fusion"_s, Qt::CaseInsensitive) != 0 && style.compare(u"windows"_s, Qt::CaseInsensitive) != 0)
        return;
    if (!desktopShowsOnAlt())
        return;
    // Owned by the button's window, not by the button, which may still ask it while it goes.
    button->setStyle(new AltHeldStyle(button));
    button->style()->setParent(button->window());
}
