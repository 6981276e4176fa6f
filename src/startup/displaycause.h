// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// Why a display could not be opened, found by connecting to it once more, as the end of a line:
// "no X server there". Each may wait as long as the display lets it: call it under the watchdog.
QByteArray whyNoX11Display(const QByteArray &display);
QByteArray whyNoWaylandDisplay(const QByteArray &display);
