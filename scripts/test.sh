#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Nuvrel with its tests, and the benchmark with its own checks, and runs them.
# NUVREL_SANITIZE=ON builds and runs them with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

need "${build_packages[@]}" "${test_packages[@]}"
sanitize=${NUVREL_SANITIZE:-OFF}
build=build-tests
[ "$sanitize" = ON ] && build=build-sanitize
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DNUVREL_BENCH=ON -DNUVREL_SANITIZE="$sanitize" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
# The package tests build a Release package of their own: one pass runs them, the sanitizer's does not.
exclude=()
[ "$sanitize" = ON ] && exclude=(--label-exclude package)
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "${exclude[@]}" | tee "$build/ctest.log"
# CI installs every dependency: a test that skipped there is missing an install step.
if [ "${CI:-}" = true ] && grep -q '(Skipped)$' "$build/ctest.log"; then
    echo "In CI no test may skip:" >&2
    grep '(Skipped)$' "$build/ctest.log" >&2
    exit 1
fi
