// SPDX-License-Identifier: MIT
#pragma once

// The command line as Qt programs have it: --help and --version print and end the process with
// status 0, before anything needs a display; Qt's own options (-display, -platform, -style, ...)
// pass on to Qt; anything else ends it with a line that names it and status 2.
namespace CommandLine {

// Main's first line. Also names the application and its version for Qt.
void settle(int argc, char **argv);

} // namespace CommandLine
