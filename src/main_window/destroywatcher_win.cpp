// SPDX-License-Identifier: MIT
#include "destroywatcher.h"

// Windows ends the application with its last window, destroyed or closed.
void watchForDestruction(QWidget *)
{
}
