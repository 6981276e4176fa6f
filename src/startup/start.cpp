// SPDX-License-Identifier: MIT
#include "start.h"

#include "destroywatcher.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWidget>

Start::Start(int argc, char **argv)
    : m_environment(settleEnvironment(argc, argv))
    , m_guard(m_environment)
    , m_graphics(m_environment.isWayland ? Warmup::graphics() : Warmup())
    , m_fontconfig(Warmup::fontconfig())
{
}

Start::~Start() = default;

void Start::connected()
{
    m_guard.excuse([this] { m_fontconfig.join(); });
}

void Start::show(QWidget &window)
{
    m_guard.excuse([this] { m_graphics.join(); });
    window.show();
    m_destroyWatcher = watchForDestruction(window);
    // The display has mapped the window once it answers after the map request. From the event
    // loop: sync() handles the events that came meanwhile, and a close among them must end it.
    QMetaObject::invokeMethod(
        qApp,
        [this] {
            QGuiApplication::sync();
            m_guard.release();
        },
        Qt::QueuedConnection);
}
