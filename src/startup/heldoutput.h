// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// What libraries write straight to stderr while the start is held (libxcb, Xlib), kept aside so
// that a failed start says one line. Standard streams that were closed are opened on the null
// device first: the display connection must not take their numbers, nor what is written there.
// When the process dies meanwhile of a signal or a sanitizer's report, what was held and kept is
// let out first; where a connection of the process was closed by its peer, `brokenLine` is said instead
// and the process ends with status 1, as Qt can crash on a display connection that breaks.
class HeldOutput
{
public:
    explicit HeldOutput(const QByteArray &brokenLine);
    ~HeldOutput();
    HeldOutput(const HeldOutput &) = delete;
    HeldOutput &operator=(const HeldOutput &) = delete;

    // Puts stderr back and returns what was written meanwhile.
    QByteArray release();
    // Keeps a copy of a message held elsewhere (Qt's), let out only if the process dies meanwhile.
    void keep(const QByteArray &message);

private:
    int m_stderr = -1;
    int m_held = -1;
    int m_kept = -1; // the copies keep() writes
};
