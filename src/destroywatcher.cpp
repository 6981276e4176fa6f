// SPDX-License-Identifier: MIT
#include "destroywatcher.h"

#include <QCoreApplication>
#include <QWidget>

#include <xcb/xcb.h>

DestroyWatcher::DestroyWatcher(const QWidget &window)
    : m_window(window.winId())
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

bool DestroyWatcher::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & ~0x80) == XCB_DESTROY_NOTIFY
        && reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window == m_window)
        QCoreApplication::quit();
    return false;
}
