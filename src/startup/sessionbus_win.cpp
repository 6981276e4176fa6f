// SPDX-License-Identifier: MIT
#include "sessionbus.h"

// Windows has no session bus.
void forgoSilentSessionBus()
{
}
