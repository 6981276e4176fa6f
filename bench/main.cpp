// SPDX-License-Identifier: MIT
// Start-up, footprint, refresh and idle benchmark of nuvrel against a bare Qt window in the
// default font and, where installed, xmessage and gsimplecal, on an X server of its own or the one
// given, and start-up on a headless weston where one is installed; then nuvrel in a GNOME session,
// light and dark, and with four times the fonts.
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
#include <filesystem>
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
    // The same accessibility for every program: no bridge, since no screen reader runs. GTK's
    // would start one on the session bus; Qt's stays off until a screen reader asks for it.
    setenv("NO_AT_BRIDGE", "1", 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    unsetenv("FONTCONFIG_FILE");
    std::optional<Xvfb> xvfb;
    const std::string display = options.display.empty() ? xvfb.emplace().display() : options.display;
    XConnection x(display);
    const std::vector<std::string> onX{"DISPLAY=" + display, "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"};

    Report report;
    report.runs = options.runs;
    report.presses = options.presses;
    report.idleSeconds = options.idleSeconds;
    const Program nuvrel{"nuvrel", {options.nuvrel}, {}};
    const Program bareQt{"bare Qt", {options.bareQt}, {}};
    std::vector<Program> programs{nuvrel, bareQt};
    if (onPath("xmessage"))
        programs.push_back({"xmessage", {"xmessage", "10, September"}, {}});
    // gsimplecal closes any gsimplecal it finds running instead of starting, found by a System V
    // semaphore keyed by its program file: a copy of its own keeps it from another run of this
    // benchmark on the machine, and starts it as directly as the others.
    const TemporaryDir programCopies;
    std::optional<Program> gsimplecal;
    if (const std::string found = findOnPath("gsimplecal"); !found.empty()) {
        const std::string copy = programCopies.path() + "/gsimplecal";
        std::filesystem::copy_file(found, copy);
        gsimplecal = Program{"gsimplecal", {copy}, {}};
        programs.push_back(*gsimplecal);
    }
    for (const Program &program : programs)
        report.programs.push_back(program.name);
    std::optional<Weston> weston;
    if (onPath("weston")) {
        weston.emplace();
        report.waylandPrograms = {nuvrel, {"nuvrel:none", {options.nuvrel}, {"QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none"}},
                                  bareQt};
        if (gsimplecal)
            report.waylandPrograms.push_back({"gsimplecal", gsimplecal->argv, {"GDK_BACKEND=wayland"}});
    }

    for (const char *locale : locales) {
        if (!installed(locale))
            continue;
        LocaleReport &figures = report.locales.emplace_back();
        figures.locale = locale;
        const std::vector<std::string> inLocale{std::string("LANG=") + locale, "LC_ALL", "LC_TIME", "LANGUAGE"};
        figures.starts = alternate(withEnv(programs, inLocale), programs.size(), options.runs,
                                   [&](const Program &program) { return measureStart(x, program, onX, 700); });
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

    {
        // nuvrel against itself in a GNOME session (light, and dark as GTK_THEME asks) and with four
        // times the fonts, in the first locale; gsimplecal with those fonts too, for what a GTK
        // program pays for them.
        const FontCopies fonts;
        report.variants = {nuvrel,
                           {"nuvrel GNOME", nuvrel.argv, {"XDG_CURRENT_DESKTOP=GNOME"}},
                           {"nuvrel GNOME dark", nuvrel.argv, {"XDG_CURRENT_DESKTOP=GNOME", "GTK_THEME=Adwaita:dark"},
                            true},
                           {"nuvrel 4x fonts", nuvrel.argv, {fonts.env()}}};
        // And with the desktop portal running, as in a GNOME session, light and dark by its colour scheme.
        std::optional<PortalBus> lightPortal, darkPortal;
        if (std::filesystem::exists("/usr/libexec/xdg-desktop-portal-gtk")) {
            lightPortal.emplace(display, "default");
            darkPortal.emplace(display, "prefer-dark");
            const auto onBus = [](const PortalBus &bus) {
                return std::vector<std::string>{"XDG_CURRENT_DESKTOP=GNOME", "DBUS_SESSION_BUS_ADDRESS=" + bus.address()};
            };
            report.variants.push_back({"nuvrel GNOME portal", nuvrel.argv, onBus(*lightPortal)});
            report.variants.push_back({"nuvrel GNOME portal dark", nuvrel.argv, onBus(*darkPortal), true});
        }
        if (gsimplecal) {
            report.variants.push_back(*gsimplecal);
            report.variants.push_back({"gsimplecal 4x fonts", gsimplecal->argv, {fonts.env()}});
        }
        const std::vector<std::string> inLocale{"LANG=" + report.locales.front().locale, "LC_ALL", "LC_TIME",
                                                "LANGUAGE"};
        report.variantStarts = alternate(withEnv(report.variants, inLocale), report.variants.size(), options.runs,
                                         [&](const Program &program) { return measureStart(x, program, onX, 700); });
    }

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
    report.idleBaseline = measureIdle(x, bareQt, onX, options.idleSeconds);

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
