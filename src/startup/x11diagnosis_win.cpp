// SPDX-License-Identifier: MIT
#include "x11diagnosis.h"

// Windows programs have no X11 platform plugin: nothing to diagnose, never asked.
struct X11Diagnostician::Lookup {
};

X11Diagnostician::X11Diagnostician(const QByteArray &display)
    : m_display(display)
{
}

X11Diagnostician::~X11Diagnostician() = default;

X11Finding X11Diagnostician::diagnose(std::chrono::milliseconds) const
{
    return {X11Diagnosis::NoServer, {}};
}
