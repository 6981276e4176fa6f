// SPDX-License-Identifier: MIT
#pragma once

#include <QDate>

// Where the window reads today's date, so that tests can set it.
class Clock
{
public:
    virtual ~Clock() = default;
    // The calendar date in local time.
    virtual QDate today() const = 0;
};

// The system clock, in the zone that is current at each reading.
class SystemClock final : public Clock
{
public:
    QDate today() const override;
};
