// SPDX-License-Identifier: MIT
#include "options.h"

#include "failure.h"

#include <charconv>
#include <string_view>
#include <vector>

// Turns the command line into an Options in one pass from left to right. An argument without a
// leading "--" counts as a program, and the programs are counted only after the loop, so options
// may stand before, between or after them. Each option takes the argument that follows it as its
// value; one that is not given keeps its default from Options.
const char usage[] = "usage: nuvrel-bench NUVREL BARE_QT_WINDOW [--runs N] [--presses N] [--idle SECONDS] [--display :N]";

namespace {
int positive(std::string_view option, std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit, so end is compared as well: "12x"
    // gives 12 but is refused. Empty text and a number too large for int both set error.
    if (error != std::errc() || end != text.data() + text.size() || value < 1)
        throw UsageError(std::string(option) + " needs a whole number of at least 1, not \"" + std::string(text) + '"');
    return value;
}
} // namespace

Options parseOptions(int argc, const char *const argv[])
{
    Options options;
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!arg.starts_with("--")) {
            programs.emplace_back(arg);
            continue;
        }
        // Tested before the value is looked for, so an unknown option in last place is reported as
        // unknown and not as lacking a value.
        if (arg != "--runs" && arg != "--presses" && arg != "--idle" && arg != "--display")
            throw UsageError("unknown option " + std::string(arg));
        if (i + 1 == argc)
            throw UsageError(std::string(arg) + " needs a value");
        const std::string_view value = argv[++i];
        if (arg == "--runs")
            options.runs = positive(arg, value);
        else if (arg == "--presses")
            options.presses = positive(arg, value);
        else if (arg == "--idle")
            options.idleSeconds = positive(arg, value);
        else if (value.empty())
            throw UsageError("--display needs a value");
        else
            options.display = value;
    }
    if (programs.size() != 2)
        throw UsageError("give the nuvrel and the bare Qt window programs");
    options.nuvrel = programs[0];
    options.bareQt = programs[1];
    return options;
}
