// SPDX-License-Identifier: MIT
#include "destroywatcher.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

namespace {

// Ends the event loop when the X server reports the window destroyed. The constructor notes the
// window's id and installs the filter in the application, which must already exist. Qt then passes
// it native events, and a match quits. Destroying the filter uninstalls it, so the caller keeps it
// while watching.
class DestroyWatcher final : public QAbstractNativeEventFilter
{
public:
    explicit DestroyWatcher(const QWidget &window)
        : m_window(window.winId())
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit marks an event sent by another client: 0x91 counts as 0x11, DestroyNotify,
        // too.
        if ((event->response_type & ~0x80) == XCB_DESTROY_NOTIFY
            && reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window == m_window)
            QCoreApplication::quit();
        return false;
    }

private:
    WId m_window;
};

} // namespace

std::unique_ptr<QAbstractNativeEventFilter> watchForDestruction(const QWidget &window)
{
    if (QGuiApplication::platformName() != u"xcb")
        return nullptr;
    return std::make_unique<DestroyWatcher>(window);
}
