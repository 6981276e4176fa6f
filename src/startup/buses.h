// SPDX-License-Identifier: MIT
#pragma once

#include "deadline.h"

// Qt's accessibility bridge and platform themes ask the session bus and the accessibility bus, and
// wait for them as long as it takes, some on the main thread. Each bus the start would use is
// asked once, by `deadline`; one that is not there, closes or does not answer is said in one
// line, and the process is pointed at no such bus: the window comes up without those optional
// services. A bus on a host given by name is left to Qt, under the watchdog: its look-up cannot
// be bounded here. It changes the environment: call it before any thread starts.
void forgoSilentBuses(Deadline deadline);
