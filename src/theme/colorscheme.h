// SPDX-License-Identifier: MIT
#pragma once

// The desktop's choice of colours, as far as this window follows it.
enum class ColorScheme {
    Light, // what Qt draws by itself
    Dark,
    HighContrast, // black on white
    HighContrastInverse, // white on black
};
