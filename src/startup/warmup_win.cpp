// SPDX-License-Identifier: MIT
#include "warmup.h"

// Qt draws with DirectWrite or GDI here, fontconfig has nothing to load, and widgets need no EGL.
Warmup Warmup::fontconfig()
{
    return {};
}

Warmup Warmup::graphics()
{
    return {};
}
