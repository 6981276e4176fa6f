// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// The CPU time the thread that made it has used, in the platform's units. It stands still while the
// thread waits, so it tells a thread that waits for one answer from one that keeps getting answers.
class ThreadClock
{
public:
    ThreadClock();
    ~ThreadClock();
    ThreadClock(const ThreadClock &) = delete;
    ThreadClock &operator=(const ThreadClock &) = delete;

    quint64 used() const;

private:
    quintptr m_thread = 0; // the platform's handle of the thread's clock
    bool m_isValid = false;
};
