// SPDX-License-Identifier: MIT
#pragma once

// Unsets a QT_SCALE_FACTOR that is no finite number above zero or is absurdly large, with a line:
// Qt would lay the window out forever. It changes the environment: call it before any thread starts.
void forgoBadScaleFactor();
