// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractNativeEventFilter>
#include <QtGui/qwindowdefs.h>

class QWidget;

// Another X client can destroy our window (XDestroyWindow, `xdotool windowclose`).
// Qt keeps running without it; this ends the event loop instead, as closing does.
class DestroyWatcher final : public QAbstractNativeEventFilter
{
public:
    explicit DestroyWatcher(const QWidget &window);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    WId m_window;
};
