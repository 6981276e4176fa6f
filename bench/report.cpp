// SPDX-License-Identifier: MIT
#include "report.h"

#include <algorithm>
#include <cstdio>

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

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
template<typename T>
std::vector<double> field(const std::vector<Run> &runs, T Run::*member)
{
    std::vector<double> values;
    for (const Run &run : runs)
        values.push_back(double(run.*member));
    return values;
}

// nuvrel's figure over the baseline's of the same round.
std::vector<double> ratios(const std::vector<double> &nuvrel, const std::vector<double> &baseline)
{
    std::vector<double> values;
    for (size_t i = 0; i < std::min(nuvrel.size(), baseline.size()); ++i)
        values.push_back(nuvrel[i] / baseline[i]);
    return values;
}

void target(const char *what, bool met, const std::string &figure)
{
    std::printf("  %-72s %-8s %s\n", what, met ? "met" : "MISSED", figure.c_str());
}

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

// The goal: nuvrel reaches its painted text in at most this share of the bare window's time.
constexpr double startGoal = 0.97;
constexpr double footprintGoal = 1.05;

void printLocale(const Report &report, const LocaleReport &figures)
{
    std::printf("\nLANG=%s, X11 (Xvfb): %d runs each, alternately, after 2 warm-up runs; min / median / max\n\n",
                figures.locale.c_str(), report.runs);
    std::printf("%-11s %-28s %-28s %-28s %-28s %s\n", "program", "start to map (ms)", "start to painted text (ms)",
                "RSS (KiB)", "PSS (KiB)", "closed cleanly");
    for (const std::string &name : report.programs) {
        const std::vector<Run> &runs = of(figures.starts, name);
        const long clean = std::count_if(runs.begin(), runs.end(), [](const Run &run) { return run.closedCleanly; });
        std::printf("%-11s %-28s %-28s %-28s %-28s %ld/%zu\n", name.c_str(), stats(field(runs, &Run::mapMs), 2).c_str(),
                    stats(field(runs, &Run::frameMs), 2).c_str(), stats(field(runs, &Run::rssKiB), 0).c_str(),
                    stats(field(runs, &Run::pssKiB), 0).c_str(), clean, runs.size());
    }
    const std::vector<Run> &nuvrel = of(figures.starts, std::string("nuvrel"));
    const std::vector<Run> &baseline = of(figures.starts, std::string("baseline"));
    std::printf("nuvrel/baseline, pair by pair: map %s, painted text %s\n",
                stats(ratios(field(nuvrel, &Run::mapMs), field(baseline, &Run::mapMs)), 3).c_str(),
                stats(ratios(field(nuvrel, &Run::frameMs), field(baseline, &Run::frameMs)), 3).c_str());

    if (report.waylandPrograms.empty())
        return;
    std::printf("\nLANG=%s, Wayland (weston headless): the first commit of the window with a buffer, its painted "
                "frame\n\n%-11s %-28s %s\n",
                figures.locale.c_str(), "program", "start to first frame (ms)", "environment");
    for (const Program &program : report.waylandPrograms) {
        std::string env;
        for (const std::string &entry : program.env)
            env += (env.empty() ? "" : " ") + entry;
        std::printf("%-11s %-28s %s\n", program.name.c_str(), stats(of(figures.firstFrames, program.name), 2).c_str(),
                    env.c_str());
    }
    std::printf("nuvrel/baseline, pair by pair: start to first frame %s\n",
                stats(ratios(of(figures.firstFrames, std::string("nuvrel")),
                             of(figures.firstFrames, std::string("baseline"))),
                      3)
                    .c_str());
}

void printTargets(const LocaleReport &figures)
{
    const std::vector<Run> &nuvrel = of(figures.starts, std::string("nuvrel"));
    const std::vector<Run> &baseline = of(figures.starts, std::string("baseline"));
    const double frameRatio = median(ratios(field(nuvrel, &Run::frameMs), field(baseline, &Run::frameMs)));
    const double rssRatio = median(ratios(field(nuvrel, &Run::rssKiB), field(baseline, &Run::rssKiB)));
    const double pssRatio = median(ratios(field(nuvrel, &Run::pssKiB), field(baseline, &Run::pssKiB)));
    const std::string in = " (" + figures.locale + ")";
    target(("X11 start to painted text, median ratio <= " + number(startGoal, 2) + in).c_str(),
           frameRatio <= startGoal, number(frameRatio, 3));
    const double frame = median(field(nuvrel, &Run::frameMs));
    bool belowPeers = true;
    std::string peers;
    for (const char *peer : {"xmessage", "gsimplecal"}) {
        if (figures.starts.count(peer)) {
            const double peerFrame = median(field(of(figures.starts, std::string(peer)), &Run::frameMs));
            belowPeers = belowPeers && frame < peerFrame;
            peers += std::string(peers.empty() ? "" : ", ") + peer + " " + number(peerFrame, 2);
        }
    }
    target(("X11 painted text below the peers' medians" + in).c_str(), belowPeers, number(frame, 2) + " vs " + peers);
    target(("RSS ratio <= " + number(footprintGoal, 2) + in).c_str(), rssRatio <= footprintGoal, number(rssRatio, 3));
    target(("PSS ratio <= " + number(footprintGoal, 2) + in).c_str(), pssRatio <= footprintGoal, number(pssRatio, 3));
    const std::vector<double> wayland = ratios(of(figures.firstFrames, std::string("nuvrel")),
                                               of(figures.firstFrames, std::string("baseline")));
    if (!wayland.empty())
        target(("Wayland start to first frame, median ratio <= " + number(startGoal, 2) + in).c_str(),
               median(wayland) <= startGoal, number(median(wayland), 3));
}
} // namespace

void print(const Report &report)
{
    std::printf("map: the first MapNotify; painted text: the first frame whose ink is within 10 %% of the settled "
                "window's\n");
    for (const LocaleReport &figures : report.locales)
        printLocale(report, figures);

    std::printf("\n");
    if (report.refresh)
        std::printf("refresh, Alt+R to the repainted date line (ms, %zu of %d presses): %s\n", report.refresh->size(),
                    report.presses, stats(*report.refresh, 3).c_str());
    const Idle &idle = report.idle;
    const Idle &idleBaseline = report.idleBaseline;
    std::printf("idle over %d s: nuvrel %ld voluntary + %ld involuntary switches, %ld ticks; baseline %ld + %ld, %ld "
                "ticks\n",
                report.idleSeconds, idle.switches, idle.involuntary, idle.ticks, idleBaseline.switches,
                idleBaseline.involuntary, idleBaseline.ticks);

    std::printf("\ntargets\n");
    for (const LocaleReport &figures : report.locales)
        printTargets(figures);
    const std::vector<double> refresh = report.refresh.value_or(std::vector<double>{});
    target("refresh median < 2 ms", !refresh.empty() && median(refresh) < 2, number(median(refresh), 3));
    target("idle: 0 context switches and 0 CPU ticks", idle.switches + idle.involuntary + idle.ticks == 0,
           std::to_string(idle.switches + idle.involuntary) + " switches, " + std::to_string(idle.ticks) + " ticks");
}
