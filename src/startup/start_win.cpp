// SPDX-License-Identifier: MIT
#include "start.h"

#include "scalefactor.h"
#include "startupguard.h"

#include <QWidget>

// Windows has no session bus, no display to name and no X display to diagnose; it draws every
// title bar as the flags ask, ends the application with its last window, and its platform plugin
// writes nothing to stderr itself: the guard holds Qt's messages alone.
struct Start::Parts {
    StartupGuard guard{StartupGuard::Platform{}};
};

Start::Start(int, char **)
{
    forgoBadScaleFactor();
    m_parts = std::make_unique<Parts>();
}

Start::~Start() = default;

void Start::connected()
{
}

void Start::show(QWidget &window)
{
    window.show();
    m_parts->guard.releaseWhenMapped();
}
