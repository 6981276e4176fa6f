// SPDX-License-Identifier: MIT
#include "fontconfigwarmup.h"

// Qt draws with DirectWrite or GDI here, and fontconfig has nothing to load.
FontconfigWarmup::FontconfigWarmup() = default;
