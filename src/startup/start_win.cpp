// SPDX-License-Identifier: MIT
#include "start.h"

#include "scalefactor.h"

#include <QWidget>

// Windows has no session bus and no display that can fail to answer, and draws every title bar
// as the flags ask: only the scale factor is settled.
struct Start::Parts {};

Start::Start(int, char **)
{
    forgoBadScaleFactor();
}

Start::~Start() = default;

void Start::connected() {}

void Start::show(QWidget &window)
{
    window.show();
}
