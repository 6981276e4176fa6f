#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Nuvrel with its tests and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

need "${build_packages[@]}" "${test_packages[@]}"
cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON >/dev/null
cmake --build build-tests --parallel "$(nproc)"
ctest --test-dir build-tests --output-on-failure --parallel "$(nproc)"
