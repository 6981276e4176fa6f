#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package nuvrel_<version>_<arch>.deb in build-release/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

need "${build_packages[@]}" "${package_packages[@]}"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-release --parallel "$(nproc)" >/dev/null
(cd build-release && cpack >/dev/null)
ls build-release/nuvrel_*.deb
