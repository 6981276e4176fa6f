// SPDX-License-Identifier: MIT
#include "destroywatcher.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

namespace {

// A child of the window: it stops watching with it.
class DestroyWatcher final : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit DestroyWatcher(QWidget *window)
        : QObject(window)
        , m_window(window->winId())
    {
        // QAbstractNativeEventFilter's destructor removes the filter, so nothing has to be undone
        // when the window deletes this child.
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit marks an event another client sent with SendEvent; masked off, 145 (0x80 +
        // 17) compares as 17, XCB_DESTROY_NOTIFY. The type test comes first, as `message` is an
        // xcb event only then.
        if (eventType == "xcb_generic_event_t" && (event->response_type & ~0x80) == XCB_DESTROY_NOTIFY
            && reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window == m_window)
            QCoreApplication::quit();
        // False lets Qt handle the event as well.
        return false;
    }

private:
    const WId m_window;
};

} // namespace

void watchForDestruction(QWidget *window)
{
    if (QGuiApplication::platformName() == u"xcb")
        new DestroyWatcher(window);
}
