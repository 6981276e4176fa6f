// SPDX-License-Identifier: MIT
#include "threadclock.h"

#include <windows.h>

// Counts the CPU cycles of the thread that constructed it, through a handle the object owns and
// closes.
ThreadClock::ThreadClock()
{
    HANDLE thread = nullptr;
    // GetCurrentThread() returns a pseudo handle meaning whichever thread uses it; the duplicate
    // keeps naming this one.
    m_isValid = DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread,
                                THREAD_QUERY_LIMITED_INFORMATION, FALSE, 0);
    m_thread = reinterpret_cast<quintptr>(thread);
}

ThreadClock::~ThreadClock()
{
    if (m_isValid)
        CloseHandle(reinterpret_cast<HANDLE>(m_thread));
}

quint64 ThreadClock::used() const
{
    ULONG64 cycles = 0;
    if (m_isValid)
        QueryThreadCycleTime(reinterpret_cast<HANDLE>(m_thread), &cycles);
    return cycles;
}
