// SPDX-License-Identifier: MIT
#include "report.h"

#include <algorithm>
#include <cstdio>

// Takes a copy, so sorting leaves the caller's round order alone. An even count averages the
// middle two: 4, 1, 3, 2 gives 2.5. Empty input gives 0, so a caller for whom 0 would look like a
// good figure must test for emptiness itself.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// Smallest, median and largest in one cell: 3, 1, 2 at precision 2 gives "1.00 / 2.00 / 3.00".
// Empty input gives "-", and must return before front() and back() are reached.
std::string stats(std::vector<double> values, int precision)
{
    if (values.empty())
        return "-";
    std::sort(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.*f / %.*f / %.*f", precision, values.front(), precision, median(values),
                  precision, values.back());
    return text;
}

namespace {
// Picks one figure out of each run through a member pointer, turning KiB counts and milliseconds
// alike into double. The order of the runs is kept, because ratios() pairs values by position.
template<typename T>
std::vector<double> field(const std::vector<Run> &runs, T Run::*member)
{
    std::vector<double> values;
    for (const Run &run : runs)
        values.push_back(double(run.*member));
    return values;
}

// The first program's figure over the second's of the same round.
std::vector<double> ratios(const std::vector<double> &nuvrel, const std::vector<double> &other)
{
    // alternate() adds one result per program and round, so equal indexes belong to the same
    // round. If one list is shorter, the surplus of the other is ignored; if either is empty, so
    // is the result.
    std::vector<double> values;
    for (size_t i = 0; i < std::min(nuvrel.size(), other.size()); ++i)
        values.push_back(nuvrel[i] / other[i]);
    return values;
}

// Only prints the verdict: a missed target does not change the benchmark's exit status.
void target(const char *what, bool met, const std::string &figure)
{
    std::printf("  %-72s %-8s %s\n", what, met ? "met" : "MISSED", figure.c_str());
}

// Looks a program up without inserting it. A missing name yields a reference to a shared empty
// value, which lets the callers print "-" or get no ratios for a program that was not measured.
template<typename T>
const T &of(const std::map<std::string, T> &byProgram, const std::string &name)
{
    static const T none;
    const auto found = byProgram.find(name);
    return found == byProgram.end() ? none : found->second;
}

std::string number(double value, int precision)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", precision, value);
    return text;
}

// The goals: nuvrel reaches its painted text in at most these shares of the others' times.
constexpr double bareQtGoal = 0.97;
// Serves both the X11 and the Wayland target: 76 ms against gsimplecal's 100 ms is 0.76 and meets
// it, 85 ms does not.
constexpr double gsimplecalGoal = 0.80;
constexpr double xmessageGoal = 0.90;
// A limit on memory, not time, used for RSS and PSS each: with bare Qt at 50000 KiB, nuvrel may
// take 52500.
constexpr double footprintGoal = 1.05;
// ... and in at most these multiples of its own time in a GNOME session and with four times the fonts.
constexpr double gnomeGoal = 1.10;
// Applies to both dark variants, the one set by GTK_THEME and the one set through the portal.
constexpr double gnomeDarkGoal = 1.25;
constexpr double fontsGoal = 1.15;

// Painted-text times in round order, empty if the program has no runs.
std::vector<double> frames(const std::map<std::string, std::vector<Run>> &starts, const std::string &name)
{
    return field(of(starts, name), &Run::frameMs);
}

void printRuns(const std::string &name, const std::vector<Run> &runs)
{
    // Shown over the number of runs, as in 19/20, so that a single unclean exit is visible.
    const long clean = std::count_if(runs.begin(), runs.end(), [](const Run &run) { return run.closedCleanly; });
    std::printf("%-19s %-28s %-28s %-28s %-28s %ld/%zu\n", name.c_str(), stats(field(runs, &Run::mapMs), 2).c_str(),
                stats(field(runs, &Run::frameMs), 2).c_str(), stats(field(runs, &Run::rssKiB), 0).c_str(),
                stats(field(runs, &Run::pssKiB), 0).c_str(), clean, runs.size());
}

// The column widths must stay equal to those in printRuns(), or the figures no longer stand under
// their headings.
void printHeader()
{
    std::printf("%-19s %-28s %-28s %-28s %-28s %s\n", "program", "start to map (ms)", "start to painted text (ms)",
                "RSS (KiB)", "PSS (KiB)", "closed cleanly");
}

void printLocale(const Report &report, const LocaleReport &figures)
{
    std::printf("\nLANG=%s, X11 (Xvfb): %d runs each, in turns, after 2 warm-up runs; min / median / max\n\n",
                figures.locale.c_str(), report.runs);
    printHeader();
    for (const std::string &name : report.programs)
        printRuns(name, of(figures.starts, name));
    // nuvrel itself is skipped in this line, since its ratio to itself would be 1 in each round.
    std::printf("nuvrel's painted text over the others', round by round:");
    for (const std::string &name : report.programs) {
        if (name != "nuvrel")
            std::printf(" %s %s;", name.c_str(),
                        stats(ratios(frames(figures.starts, "nuvrel"), frames(figures.starts, name)), 3).c_str());
    }
    std::printf("\n");

    // The list is filled only when weston was found, so without it the locale's section ends here.
    if (report.waylandPrograms.empty())
        return;
    std::printf("\nLANG=%s, Wayland (weston headless): the first commit of the window with a buffer, its painted "
                "frame\n\n%-19s %-28s %s\n",
                figures.locale.c_str(), "program", "start to first frame (ms)", "environment");
    // These are the program's own settings. The locale variables are missing from the column
    // because withEnv() added them to a copy of the list.
    for (const Program &program : report.waylandPrograms) {
        std::string env;
        for (const std::string &entry : program.env)
            env += (env.empty() ? "" : " ") + entry;
        std::printf("%-19s %-28s %s\n", program.name.c_str(), stats(of(figures.firstFrames, program.name), 2).c_str(),
                    env.c_str());
    }
    std::printf("nuvrel's first frame over the others', round by round:");
    // The names are compared whole, so "nuvrel:none" is listed among the others and set against
    // plain "nuvrel".
    for (const Program &program : report.waylandPrograms) {
        if (program.name != "nuvrel")
            std::printf(" %s %s;", program.name.c_str(),
                        stats(ratios(of(figures.firstFrames, std::string("nuvrel")),
                                     of(figures.firstFrames, program.name)),
                              3)
                            .c_str());
    }
    std::printf("\n");
}

void printVariants(const Report &report)
{
    if (report.variants.empty())
        return;
    // The variants ran in the first locale measured. front() relies on there being one, which
    // benchmark() ensures by throwing when none is installed.
    std::printf("\nLANG=%s, X11 (Xvfb), in other settings: %d runs each, in turns, after 2 warm-up runs\n\n",
                report.locales.front().locale.c_str(), report.runs);
    printHeader();
    for (const Program &program : report.variants)
        printRuns(program.name, of(report.variantStarts, program.name));
}

// The median of the first program's painted-text times over the second's, round by round.
void startTarget(const std::string &what, const std::map<std::string, std::vector<Run>> &starts,
                 const std::string &first, const std::string &second, double goal)
{
    // A program that was not run, such as gsimplecal where it is not installed, gets no target
    // line at all instead of a missed one.
    if (!starts.count(first) || !starts.count(second))
        return;
    // The median of the rounds' ratios, not the ratio of two medians, so that a slow moment on the
    // machine weighs on both sides of a round. 80/100, 90/100 and 150/200 give 0.80, 0.90 and
    // 0.75, hence 0.80.
    const double ratio = median(ratios(frames(starts, first), frames(starts, second)));
    // The unrounded ratio is compared: 0.8004 prints as 0.800 and still misses a goal of 0.80.
    target((what + " <= " + number(goal, 2) + " x " + second).c_str(), ratio <= goal, number(ratio, 3));
}

void printTargets(const LocaleReport &figures)
{
    const std::vector<Run> &nuvrel = of(figures.starts, std::string("nuvrel"));
    const std::vector<Run> &bareQt = of(figures.starts, std::string("bare Qt"));
    const std::string in = " (" + figures.locale + ")";
    const std::string painted = "X11 painted text" + in;
    startTarget(painted, figures.starts, "nuvrel", "gsimplecal", gsimplecalGoal);
    startTarget(painted, figures.starts, "nuvrel", "xmessage", xmessageGoal);
    startTarget(painted, figures.starts, "nuvrel", "bare Qt", bareQtGoal);
    // Needs no check for presence, as nuvrel and bare Qt are in the program list of each locale.
    const double rssRatio = median(ratios(field(nuvrel, &Run::rssKiB), field(bareQt, &Run::rssKiB)));
    const double pssRatio = median(ratios(field(nuvrel, &Run::pssKiB), field(bareQt, &Run::pssKiB)));
    target(("RSS <= " + number(footprintGoal, 2) + " x bare Qt" + in).c_str(), rssRatio <= footprintGoal,
           number(rssRatio, 3));
    target(("PSS <= " + number(footprintGoal, 2) + " x bare Qt" + in).c_str(), pssRatio <= footprintGoal,
           number(pssRatio, 3));
    // Without weston or gsimplecal one list is empty, so there are no ratios and the target is
    // left out.
    const std::vector<double> wayland = ratios(of(figures.firstFrames, std::string("nuvrel")),
                                               of(figures.firstFrames, std::string("gsimplecal")));
    if (!wayland.empty())
        target(("Wayland first frame" + in + " <= " + number(gsimplecalGoal, 2) + " x gsimplecal").c_str(),
               median(wayland) <= gsimplecalGoal, number(median(wayland), 3));
}
} // namespace

// Prints the tables for each locale and the variants first, then refresh and idle, and the
// verdicts last, so that the figures behind a verdict stand above it.
void print(const Report &report)
{
    std::printf("map: the first MapNotify; painted text: the first frame whose ink is within 10 %% of the settled "
                "window's\n");
    for (const LocaleReport &figures : report.locales)
        printLocale(report, figures);
    printVariants(report);

    std::printf("\n");
    // Set only when the faketime library could be read. Presses without a repaint in time are not
    // in the list, so its size against the presses shows how many were missed.
    if (report.refresh)
        std::printf("refresh, Alt+R to the repainted date line (ms, %zu of %d presses): %s\n", report.refresh->size(),
                    report.presses, stats(*report.refresh, 3).c_str());
    const Idle &idle = report.idle;
    const Idle &idleBaseline = report.idleBaseline;
    std::printf("idle over %d s: nuvrel %ld voluntary + %ld involuntary switches, %ld ticks; bare Qt %ld + %ld, %ld "
                "ticks\n",
                report.idleSeconds, idle.switches, idle.involuntary, idle.ticks, idleBaseline.switches,
                idleBaseline.involuntary, idleBaseline.ticks);

    std::printf("\ntargets\n");
    for (const LocaleReport &figures : report.locales)
        printTargets(figures);
    // The "nuvrel" compared with here comes from the variants' own rounds, not from the locale
    // tables, so both sides ran in turns under the same conditions. The portal targets drop out
    // when those variants were not run.
    startTarget("X11 painted text, GNOME session", report.variantStarts, "nuvrel GNOME", "nuvrel", gnomeGoal);
    startTarget("X11 painted text, GNOME session, dark", report.variantStarts, "nuvrel GNOME dark", "nuvrel",
                gnomeDarkGoal);
    startTarget("X11 painted text, GNOME session, portal", report.variantStarts, "nuvrel GNOME portal", "nuvrel",
                gnomeGoal);
    startTarget("X11 painted text, GNOME session, portal, dark", report.variantStarts, "nuvrel GNOME portal dark",
                "nuvrel", gnomeDarkGoal);
    startTarget("X11 painted text, 4x fonts", report.variantStarts, "nuvrel 4x fonts", "nuvrel", fontsGoal);
    // A refresh that was not measured becomes an empty list and is reported as missed. The
    // emptiness test has to be there, because the median of nothing is 0 and would pass as under 2
    // ms.
    const std::vector<double> refresh = report.refresh.value_or(std::vector<double>{});
    target("refresh median < 2 ms", !refresh.empty() && median(refresh) < 2, number(median(refresh), 3));
    // Judges nuvrel alone, over the whole idle period: one switch of either kind or one tick is
    // enough to miss it. Bare Qt's idle figures are printed above for comparison only.
    target("idle: 0 context switches and 0 CPU ticks", idle.switches + idle.involuntary + idle.ticks == 0,
           std::to_string(idle.switches + idle.involuntary) + " switches, " + std::to_string(idle.ticks) + " ticks");
}
