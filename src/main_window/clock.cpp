// SPDX-License-Identifier: MIT
#include "clock.h"

#include <ctime>

QDate SystemClock::today() const
{
#ifdef Q_OS_UNIX
    // tzset() rereads the zone only when TZ differs from what it last saw, so
    // with TZ naming a file (":/etc/localtime") a changed file would never be
    // read. Showing it another value first makes it read the file again.
    if (const QByteArray zone = qgetenv("TZ"); !zone.isEmpty()) {
        qputenv("TZ", "UTC0");
        tzset();
        qputenv("TZ", zone);
        tzset();
    }
#endif
    return QDate::currentDate();
}
