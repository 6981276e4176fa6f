// SPDX-License-Identifier: MIT
#include "warmup.h"

#include <fontconfig/fontconfig.h>

// FcInit is linked in, not looked up with QLibrary: a Qt object first made on the new thread
// would make Qt take that thread as the application's main one. The thread uses fontconfig alone.
Warmup Warmup::fontconfig()
{
    return Warmup([] { FcInit(); });
}
