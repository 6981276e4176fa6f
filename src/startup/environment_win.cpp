// SPDX-License-Identifier: MIT
#include "environment.h"

// Windows has no session bus, no display to name, and draws every title bar as the flags ask.
StartEnvironment settleEnvironment(int, char **)
{
    forgoBadScaleFactor();
    return {};
}
