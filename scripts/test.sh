#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Nuvrel with its tests, and the benchmark with its own checks, and runs them.
# NUVREL_SANITIZE=ON builds and runs them with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
. scripts/progress.sh

need "${build_packages[@]}" "${test_packages[@]}"
sanitize=${NUVREL_SANITIZE:-OFF}
build=build-tests
[ "$sanitize" = ON ] && build=build-sanitize
step "Configuring the Debug build with the tests and the benchmark in $build/"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DNUVREL_BENCH=ON -DNUVREL_SANITIZE="$sanitize" >/dev/null
step "Building Nuvrel, its tests and the benchmark (the first time: about 20 s on 15 cores, longer on fewer)"
cmake --build "$build" --parallel "$(nproc)"
# The package tests build a Release package of their own: one pass runs them, the sanitizer's does not.
exclude=()
[ "$sanitize" = ON ] && exclude=(--label-exclude package)
if [ "$sanitize" = ON ]; then
    step "Running the tests under the sanitizers, slower than the 80 s they take without;" \
        "a test that runs long is named every 10 s"
else
    step "Running the tests: about 80 s on 15 cores, then the package tests, which build the Debian package" \
        "in a clean Debian chroot, one at a time (several minutes; the first run also makes the chroot)." \
        "A test that runs long is named every 10 s."
fi
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "${exclude[@]}" | tee "$build/ctest.log" | watch_tests
# CI installs every dependency: a test that skipped there is missing an install step.
if [ "${CI:-}" = true ] && grep -q '(Skipped)$' "$build/ctest.log"; then
    echo "In CI no test may skip:" >&2
    grep '(Skipped)$' "$build/ctest.log" >&2
    exit 1
fi
