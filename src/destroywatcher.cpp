// SPDX-License-Identifier: MIT
#include "destroywatcher.h"

#include <QCoreApplication>
#include <QWidget>

#ifdef Q_OS_LINUX
#include <xcb/xcb.h>
#endif

// Ends the application's event loop when the X server reports the watched window destroyed. The
// constructor needs an existing application object, and winId() creates the native window if there
// is none yet.
DestroyWatcher::DestroyWatcher(const QWidget &window)
    : m_window(window.winId())
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

bool DestroyWatcher::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
#ifdef Q_OS_LINUX
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events that came through SendEvent, so it is masked off.
    if ((event->response_type & ~0x80) == XCB_DESTROY_NOTIFY
        && reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window == m_window)
        QCoreApplication::quit();
#else
    // Other window systems end the application with its last window themselves.
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    return false;
}
