// SPDX-License-Identifier: MIT
#include "windowsystem.h"

// Windows draws every title bar itself, as the window's flags ask.
WindowSystem::Platform WindowSystem::choose()
{
    return Platform::Other;
}
