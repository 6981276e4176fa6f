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

class SystemClock final : public Clock
{
public:
    QDate today() const override { return QDate::currentDate(); }
};
