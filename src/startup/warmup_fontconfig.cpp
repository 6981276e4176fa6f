// SPDX-License-Identifier: MIT
#include "warmup.h"

#include "fontset.h"
#include "systemlocale.h"

#include <fontconfig/fontconfig.h>

// FcInit is linked in, not looked up with QLibrary: a Qt object first made on the new thread
// would make Qt take that thread as the application's main one. The thread uses fontconfig,
// and Qt's strings and locale data alone. Then only the faces the window draws are left to Qt.
Warmup Warmup::fontconfig(bool onThread)
{
    return Warmup(
        [] {
        if (!FcInit())
            return;
        const CalendarTexts::MonthNames months = SystemLocale::monthNames();
        FontSet::restrictTo(FontSet::windowFamilies({months.begin(), months.end()},
                                                    QString::fromLocal8Bit(SystemLocale::timeLocaleName())));
        },
        onThread);
}
