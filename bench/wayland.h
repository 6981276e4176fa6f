// SPDX-License-Identifier: MIT
#pragma once

#include "process.h"

#include <vector>

class Weston;

// Time from exec to the program's first frame on weston (see FirstBuffer).
double measureFirstBuffer(const Weston &weston, const Program &program);
