// SPDX-License-Identifier: MIT
#pragma once

// Qt's accessibility bridge and platform themes ask the session bus, and wait for it as long as it
// takes. When the bus the environment names does not answer in a moment, this says so in one line
// and points the process at no bus at all: the window comes up without those optional services.
// Call it before any thread starts: it may change the environment.
void forgoSilentSessionBus();
