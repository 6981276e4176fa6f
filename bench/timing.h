// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

using Clock = std::chrono::steady_clock;

// Fractional milliseconds from a monotonic clock, so wall-clock changes cannot skew them.
inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
