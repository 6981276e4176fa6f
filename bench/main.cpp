// SPDX-License-Identifier: MIT
// Start-up, footprint, refresh and idle benchmark of nuvrel against a bare Qt window (and, where
// installed, xmessage and gsimplecal) on an X server of its own or the one given, and start-up
// on a headless weston where one is installed.
#include "failure.h"
#include "measurements.h"
#include "options.h"
#include "report.h"
#include "servers.h"
#include "wayland.h"
#include "xconnection.h"

#include <cstdio>
#include <clocale>
#include <cstdlib>
#include <optional>

#include <locale.h>
#include <unistd.h>

namespace {
// The goal's locales: English, a Cyrillic one, and one whose month names are among the widest.
constexpr const char *locales[] = {"en_US.UTF-8", "ru_RU.UTF-8", "mn_MN.UTF-8"};

bool installed(const char *locale)
{
    const locale_t handle = newlocale(LC_ALL_MASK, locale, locale_t(0));
    if (handle)
        freelocale(handle);
    return handle != locale_t(0);
}

std::vector<Program> withEnv(std::vector<Program> programs, const std::vector<std::string> &env)
{
    for (Program &program : programs)
        program.env.insert(program.env.begin(), env.begin(), env.end());
    return programs;
}

Report benchmark(const Options &options)
{
    const SessionBus bus;
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    std::optional<Xvfb> xvfb;
    const std::string display = options.display.empty() ? xvfb.emplace().display() : options.display;
    XConnection x(display);
    const std::vector<std::string> onX{"DISPLAY=" + display, "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"};

    Report report;
    report.runs = options.runs;
    report.presses = options.presses;
    report.idleSeconds = options.idleSeconds;
    const Program nuvrel{"nuvrel", {options.nuvrel}, {}};
    const Program baseline{"baseline", {options.baseline}, {}};
    std::vector<Program> programs{nuvrel, baseline};
    if (onPath("xmessage"))
        programs.push_back({"xmessage", {"xmessage", "10, September"}, {}});
    if (onPath("gsimplecal"))
        programs.push_back({"gsimplecal", {"gsimplecal"}, {"NO_AT_BRIDGE=1"}});
    for (const Program &program : programs)
        report.programs.push_back(program.name);
    std::optional<Weston> weston;
    if (onPath("weston")) {
        weston.emplace();
        report.waylandPrograms = {nuvrel, {"nuvrel:none", {options.nuvrel}, {"QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none"}},
                                  baseline};
    }

    for (const char *locale : locales) {
        if (!installed(locale))
            continue;
        LocaleReport &figures = report.locales.emplace_back();
        figures.locale = locale;
        const std::vector<std::string> inLocale{std::string("LANG=") + locale, "LC_ALL", "LC_TIME", "LANGUAGE"};
        figures.starts = alternate(withEnv(programs, inLocale), 2, options.runs, [&](const Program &program) {
            // Started while another gsimplecal runs on the machine (another run of this benchmark),
            // gsimplecal closes that one and exits: a peer gets a few more tries.
            for (int tries = 1;; ++tries) {
                try {
                    return measureStart(x, program, onX, 700);
                } catch (const Failure &) {
                    if (program.name == nuvrel.name || program.name == baseline.name || tries == 5)
                        throw;
                }
            }
        });
        if (weston)
            figures.firstFrames = alternate(withEnv(report.waylandPrograms, inLocale), report.waylandPrograms.size(),
                                            options.runs, [&](const Program &program) {
                                                const double ms = measureFirstBuffer(*weston, program);
                                                usleep(100000); // weston lets the last window go
                                                return ms;
                                            });
    }
    if (report.locales.empty())
        throw Failure("none of the benchmark's locales is installed (Debian locales-all)");

    const char *faketime = NUVREL_FAKETIME; // found by CMake
    if (access(faketime, R_OK) == 0) {
        // A hundred days a second: every press shows another date. File times stay real, or
        // fontconfig would take the system's font caches as stale and rewrite them.
        Program fakeClock = nuvrel;
        fakeClock.env = {std::string("LD_PRELOAD=") + faketime, "FAKETIME=@2000-09-10 12:00:00 x8640000",
                         "FAKETIME_DONT_FAKE_MONOTONIC=1", "NO_FAKE_STAT=1"};
        report.refresh = measureRefresh(x, fakeClock, onX, options.presses);
    }
    report.idle = measureIdle(x, nuvrel, onX, options.idleSeconds);
    report.idleBaseline = measureIdle(x, baseline, onX, options.idleSeconds);

    return report;
}
} // namespace

int main(int argc, char *argv[])
{
    try {
        print(benchmark(parseOptions(argc, argv)));
        return 0;
    } catch (const UsageError &error) {
        std::fprintf(stderr, "nuvrel-bench: %s\n%s\n", error.what(), usage);
        return 2;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "nuvrel-bench: %s\n", error.what());
        return 1;
    }
}
