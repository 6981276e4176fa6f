#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Nuvrel and starts its window.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

need "${build_packages[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build --parallel "$(nproc)" --target nuvrel >/dev/null
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "nuvrel: built as build/src/nuvrel, but there is no display to show it on: set DISPLAY or WAYLAND_DISPLAY" >&2
    exit 1
fi
exec build/src/nuvrel
