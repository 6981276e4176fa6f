// SPDX-License-Identifier: MIT
#pragma once

#include "measurements.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// The starts in one locale, by program.
struct LocaleReport {
    std::string locale;
    std::map<std::string, std::vector<Run>> starts;
    std::map<std::string, std::vector<double>> firstFrames; // on Wayland
};

// Everything one benchmark run measured.
struct Report {
    int runs = 0;
    int presses = 0;
    int idleSeconds = 0;
    std::vector<std::string> programs; // on X11, nuvrel and the bare Qt window first
    std::vector<Program> waylandPrograms; // none without weston
    std::vector<LocaleReport> locales;
    std::vector<Program> variants; // nuvrel first, then nuvrel and its peers in other settings
    std::map<std::string, std::vector<Run>> variantStarts; // in the first locale, on X11
    std::optional<std::vector<double>> refresh; // none without libfaketime
    Idle idle;
    Idle idleBaseline;
};

double median(std::vector<double> values);
// "min / median / max", or "-" for no values.
std::string stats(std::vector<double> values, int precision);

// The tables, nuvrel against the others pair by pair, and the targets met or missed.
void print(const Report &report);
