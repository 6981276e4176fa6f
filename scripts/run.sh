#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Nuvrel and starts its window.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
. scripts/progress.sh

need "${build_packages[@]}"
step "Configuring the Release build in build/"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
# CMake's own lines show the build going: about 15 s on 15 cores the first time, a moment after a change.
step "Building nuvrel (the first time: about 15 s on 15 cores, longer on fewer)"
cmake --build build --parallel "$(nproc)" --target nuvrel
step "Starting the window: build/src/nuvrel"
exec build/src/nuvrel
