// SPDX-License-Identifier: MIT
#pragma once

#include "colorscheme.h"

class QPalette;

// The palette that draws `scheme` with Qt's Fusion style: every text on its own background at a
// contrast of 4.5:1 or more. Light is the application's own palette, as Qt makes it without a
// desktop theme.
QPalette paletteFor(ColorScheme scheme);
