// SPDX-License-Identifier: MIT
#include "start.h"

#include "scalefactor.h"

#include <QWidget>

// Windows has no session bus and no display that can fail to answer; it draws every title bar
// as the flags ask and ends the application with its last window: only the scale factor is
// settled.
struct Start::Parts {
};

Start::Start(int, char **)
{
    forgoBadScaleFactor();
}

Start::~Start() = default;

void Start::connected()
{
}

void Start::show(QWidget &window)
{
    window.show();
}
