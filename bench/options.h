// SPDX-License-Identifier: MIT
#pragma once

#include <string>

struct Options {
    std::string nuvrel;
    std::string bareQt;
    int runs = 20;
    int presses = 200;
    int idleSeconds = 10;
    std::string display; // empty: an Xvfb of its own
};

extern const char usage[];

// Throws UsageError for a missing program, an unknown option, an option without its value or a
// value that is not a positive whole number.
Options parseOptions(int argc, const char *const argv[]);
