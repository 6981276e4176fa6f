// SPDX-License-Identifier: MIT
#include "threadclock.h"

#include <pthread.h>

#include <ctime>

// Reads the CPU clock of the thread that constructed it, whichever thread calls used(), in
// nanoseconds; a clock that cannot be read gives 0.
ThreadClock::ThreadClock()
{
    clockid_t clock;
    m_isValid = pthread_getcpuclockid(pthread_self(), &clock) == 0;
    m_thread = quintptr(clock);
}

ThreadClock::~ThreadClock() = default;

quint64 ThreadClock::used() const
{
    timespec time{};
    if (!m_isValid || clock_gettime(clockid_t(m_thread), &time) != 0)
        return 0;
    return quint64(time.tv_sec) * 1'000'000'000u + quint64(time.tv_nsec);
}
