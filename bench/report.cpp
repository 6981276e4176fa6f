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
    std::printf("  %-58s %-8s %s\n", what, met ? "met" : "MISSED", figure.c_str());
}

const std::vector<Run> &runsOf(const Report &report, const std::string &name)
{
    static const std::vector<Run> none;
    const auto found = report.starts.find(name);
    return found == report.starts.end() ? none : found->second;
}

const std::vector<double> &framesOf(const Report &report, const std::string &name)
{
    static const std::vector<double> none;
    const auto found = report.firstFrames.find(name);
    return found == report.firstFrames.end() ? none : found->second;
}
} // namespace

void print(const Report &report)
{
    std::printf("%d runs each, alternately, after 2 warm-up runs; min / median / max\n\n", report.runs);
    std::printf("%-11s %-28s %-28s %-28s %-28s %s\n", "program", "start to map (ms)", "start to text frame (ms)",
                "RSS (KiB)", "PSS (KiB)", "closed cleanly");
    for (const std::string &name : report.programs) {
        const std::vector<Run> &runs = runsOf(report, name);
        const long clean = std::count_if(runs.begin(), runs.end(), [](const Run &run) { return run.closedCleanly; });
        std::printf("%-11s %-28s %-28s %-28s %-28s %ld/%zu\n", name.c_str(), stats(field(runs, &Run::mapMs), 2).c_str(),
                    stats(field(runs, &Run::frameMs), 2).c_str(), stats(field(runs, &Run::rssKiB), 0).c_str(),
                    stats(field(runs, &Run::pssKiB), 0).c_str(), clean, runs.size());
    }

    const std::vector<Run> &nuvrel = runsOf(report, "nuvrel");
    const std::vector<Run> &baseline = runsOf(report, "baseline");
    const std::vector<double> frameRatio = ratios(field(nuvrel, &Run::frameMs), field(baseline, &Run::frameMs));
    const std::vector<double> rssRatio = ratios(field(nuvrel, &Run::rssKiB), field(baseline, &Run::rssKiB));
    const std::vector<double> pssRatio = ratios(field(nuvrel, &Run::pssKiB), field(baseline, &Run::pssKiB));
    std::printf("\nnuvrel/baseline, pair by pair: start to text frame %s, RSS %s, PSS %s\n",
                stats(frameRatio, 3).c_str(), stats(rssRatio, 3).c_str(), stats(pssRatio, 3).c_str());
    if (report.refresh)
        std::printf("refresh, Alt+R to the repainted date line (ms, %zu of %d presses): %s\n", report.refresh->size(),
                    report.presses, stats(*report.refresh, 3).c_str());
    const Idle &idle = report.idle;
    const Idle &idleBaseline = report.idleBaseline;
    std::printf("idle over %d s: nuvrel %ld voluntary + %ld involuntary switches, %ld ticks; baseline %ld + %ld, %ld "
                "ticks\n",
                report.idleSeconds, idle.switches, idle.involuntary, idle.ticks, idleBaseline.switches,
                idleBaseline.involuntary, idleBaseline.ticks);

    std::vector<double> waylandRatio;
    if (!report.waylandPrograms.empty()) {
        std::printf("\nWayland (weston headless), %d runs each, alternately, after 2 warm-up runs; min / median / "
                    "max\n\n%-11s %-28s %s\n",
                    report.runs, "program", "start to first frame (ms)", "environment");
        for (const Program &program : report.waylandPrograms) {
            std::string env;
            for (const std::string &entry : program.env)
                env += (env.empty() ? "" : " ") + entry;
            const std::string figures = stats(framesOf(report, program.name), 2);
            if (env.empty())
                std::printf("%-11s %s\n", program.name.c_str(), figures.c_str());
            else
                std::printf("%-11s %-28s %s\n", program.name.c_str(), figures.c_str(), env.c_str());
        }
        waylandRatio = ratios(framesOf(report, "nuvrel"), framesOf(report, "baseline"));
        std::printf("nuvrel/baseline, pair by pair: start to first frame %s\n", stats(waylandRatio, 3).c_str());
    }

    std::printf("\ntargets\n");
    const double frame = median(field(nuvrel, &Run::frameMs));
    bool belowPeers = true;
    std::string peers;
    for (const char *peer : {"xmessage", "gsimplecal"}) {
        if (report.starts.count(peer)) {
            const double peerFrame = median(field(runsOf(report, peer), &Run::frameMs));
            belowPeers = belowPeers && frame < peerFrame;
            peers += std::string(peers.empty() ? "" : ", ") + peer + " " + std::to_string(peerFrame);
        }
    }
    const std::vector<double> refresh = report.refresh.value_or(std::vector<double>{});
    target("start to text frame, median ratio <= 1.05", median(frameRatio) <= 1.05, std::to_string(median(frameRatio)));
    target("start to text frame below the peers' medians", belowPeers, std::to_string(frame) + " vs " + peers);
    target("RSS ratio <= 1.05", median(rssRatio) <= 1.05, std::to_string(median(rssRatio)));
    target("PSS ratio <= 1.05", median(pssRatio) <= 1.05, std::to_string(median(pssRatio)));
    target("refresh median < 2 ms", !refresh.empty() && median(refresh) < 2, std::to_string(median(refresh)));
    target("idle: 0 context switches and 0 CPU ticks", idle.switches + idle.involuntary + idle.ticks == 0,
           std::to_string(idle.switches + idle.involuntary) + " switches, " + std::to_string(idle.ticks) + " ticks");
    if (!waylandRatio.empty())
        target("Wayland start to first frame, median ratio <= 1.05", median(waylandRatio) <= 1.05,
               std::to_string(median(waylandRatio)));
}
