#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Nuvrel and starts its window.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

need "${build_packages[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build --parallel "$(nproc)" --target nuvrel >/dev/null
exec build/src/nuvrel
