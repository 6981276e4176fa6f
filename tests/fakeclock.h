// SPDX-License-Identifier: MIT
#pragma once

#include "clock.h"

// A clock the test sets by hand; it counts how often the window reads it.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDate date)
        : date(date)
    {
    }

    QDate today() const override
    {
        ++reads;
        return date;
    }

    QDate date;
    mutable int reads = 0;
};
