#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds nuvrel, the bare Qt window and the benchmark (Release), and runs it on a private Xvfb,
# a private headless weston and a private session bus.
# Arguments go to the benchmark: --runs N (20), --presses N (200), --idle SECONDS (10), --display :N.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

# fontconfig's fc-cache for the copies of the fonts; Qt's GTK 3 theme, which a GNOME session loads;
# the desktop portal a GNOME session runs, with gsettings and gdbus to set and start it.
need "${build_packages[@]}" pkg-config libxcb1-dev libxcb-damage0-dev libxcb-xtest0-dev libwayland-dev xvfb \
    weston qt6-wayland dbus-daemon faketime x11-utils gsimplecal fontconfig qt6-gtk-platformtheme \
    xdg-desktop-portal xdg-desktop-portal-gtk gsettings-desktop-schemas libglib2.0-bin
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DNUVREL_BENCH=ON >/dev/null
cmake --build build-bench --parallel 6 >/dev/null
exec build-bench/bench/nuvrel-bench build-bench/src/nuvrel build-bench/bench/bare-qt-window "$@"
