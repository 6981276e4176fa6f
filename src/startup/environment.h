// SPDX-License-Identifier: MIT
#pragma once

#include "startfailure.h"

// What the start decided about its environment, made final before any thread starts.
struct StartEnvironment {
    bool isWayland = false; // Qt tries a Wayland compositor first
    DisplayNames displays;
};

// Settles every variable the start and Qt read: the language fontconfig matches for, a scale
// factor Qt cannot use, the buses that do not answer, the window system. What it sets aside it
// says in one line each. Call it first in main, before any thread starts.
StartEnvironment settleEnvironment(int argc, char **argv);

// Unsets a QT_SCALE_FACTOR that is no finite number above zero or is absurdly large, with a line:
// Qt would lay the window out forever.
void forgoBadScaleFactor();
