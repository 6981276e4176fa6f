// SPDX-License-Identifier: MIT
#pragma once

#include "startfailure.h"

#include <QByteArray>

#include <chrono>
#include <memory>

// Finds out why an X display could not be used, by connecting to it once more. Made when the start
// begins: it looks the display's host up alongside Qt, so a host that is slow to resolve is waited
// for once. The second connection is given `timeout`; one that does not answer by then is taken as
// such.
class X11Diagnostician
{
public:
    explicit X11Diagnostician(const QByteArray &display);
    ~X11Diagnostician();
    X11Diagnostician(const X11Diagnostician &) = delete;
    X11Diagnostician &operator=(const X11Diagnostician &) = delete;

    X11Finding diagnose(std::chrono::milliseconds timeout) const;

private:
    struct Lookup;
    QByteArray m_display;
    std::shared_ptr<Lookup> m_lookup;
};
