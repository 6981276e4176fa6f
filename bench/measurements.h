// SPDX-License-Identifier: MIT
#pragma once

#include "process.h"

#include <map>
#include <string>
#include <vector>

class XConnection;

// One start on X11: exec to the first MapNotify and to the first frame that shows the text,
// memory after settling, and whether WM_DELETE_WINDOW then ended it with status 0.
struct Run {
    double mapMs = 0;
    double frameMs = 0;
    long rssKiB = 0;
    long pssKiB = 0;
    bool closedCleanly = false;
};

Run measureStart(XConnection &x, const Program &program, const std::vector<std::string> &env, int settleMs);

// Times from each Alt+R press to the damage of the date line; presses the window misses are left out.
std::vector<double> measureRefresh(XConnection &x, const Program &program, const std::vector<std::string> &env,
                                   int presses);

struct Idle {
    long switches = 0;
    long involuntary = 0;
    long ticks = 0;
};

// Context switches and CPU ticks of the mapped window's process over that many seconds.
Idle measureIdle(XConnection &x, const Program &program, const std::vector<std::string> &env, int seconds);

// Measures each program `rounds` times after two warm-up runs (the caches of fontconfig, the
// loader and the disk), round by round. The first `rotating` programs take turns at the head of
// each round, so that none always follows the same one.
template<typename Measure>
auto alternate(const std::vector<Program> &programs, size_t rotating, int rounds, Measure measure)
{
    for (const Program &program : programs)
        for (int i = 0; i < 2; ++i)
            measure(program);
    std::map<std::string, std::vector<decltype(measure(programs.front()))>> results;
    for (int i = 0; i < rounds; ++i) {
        for (size_t j = 0; j < programs.size(); ++j) {
            const Program &program = programs[j < rotating ? (j + i) % rotating : j];
            results[program.name].push_back(measure(program));
        }
    }
    return results;
}
