// SPDX-License-Identifier: MIT
#include "clock.h"

QDate SystemClock::today() const
{
    // Windows tells each reading the zone its settings name now.
    return QDate::currentDate();
}
