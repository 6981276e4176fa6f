// SPDX-License-Identifier: MIT
#include "normalstate.h"

#include "windowframe.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

constexpr Qt::WindowStates sized = Qt::WindowMaximized | Qt::WindowFullScreen;

} // namespace

NormalState::NormalState(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    // The native window now rather than at the first show: on X11 the frame hints made it already.
    window->winId();
    QWindow *handle = window->windowHandle();
    // Qt's title bar asks the QWindow, not the widget, and the signal comes before the request
    // reaches the compositor: the size limits go with it, so the configured size is obeyed.
    connect(handle, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
        if (state & sized)
            allowAnySize();
    });
    handle->installEventFilter(this);
}

bool NormalState::eventFilter(QObject *watched, QEvent *event)
{
    // Only the window system's own report: the widget hears of it only where its state differs
    // from what Qt last asked, and a request Qt has not yet sent must not restore the size.
    if (event->type() == QEvent::WindowStateChange && event->spontaneous()) {
        const Qt::WindowStates states = static_cast<QWindow *>(watched)->windowStates();
        if (states & sized) {
            allowAnySize();
            // After this report, not inside it: the window system has applied the state.
            QMetaObject::invokeMethod(
                m_window, [window = m_window] { window->setWindowState(window->windowState() & ~sized); },
                Qt::QueuedConnection);
        } else if (!(states & Qt::WindowMinimized) && m_size.isValid()) {
            m_window->setFixedSize(m_size);
            m_size = {};
            WindowFrame::offerNoResize(m_window);
        }
    }
    return QObject::eventFilter(watched, event);
}

void NormalState::allowAnySize()
{
    if (m_size.isValid() || m_window->minimumSize() != m_window->maximumSize())
        return;
    m_size = m_window->minimumSize();
    m_window->setMinimumSize(0, 0);
    m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}
