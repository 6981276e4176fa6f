// SPDX-License-Identifier: MIT
#include "textframe.h"

#include <cstdlib>

// Scales to integers for the 10 % bound: 1250 accepts 1125 to 1375.
bool isTextFrame(long ink, long settledInk)
{
    return settledInk > 0 && std::labs(ink - settledInk) * 10 <= settledInk;
}
