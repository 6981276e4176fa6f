#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package nuvrel_<version>_<arch>.deb in build-release/, with Debian's hardening
# flags, and reproducibly: the same source gives the same bytes, whoever builds it, where and when.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

need "${build_packages[@]}" "${package_packages[@]}"

# File modes in the package follow the umask: the directories 0755, the ar members 0644.
umask 022
# Every time stamp in the package (ar and tar members, rcc's resource times) is this one.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if [ -e .git ]; then
        SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
    else # a source tarball: the date of the latest changelog entry, as dpkg-buildpackage takes it
        SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l resources/changelog -S Timestamp)
    fi
fi
export SOURCE_DATE_EPOCH

# Stack protector, FORTIFY, full RELRO and BIND_NOW. CMake reads no CPPFLAGS, so they go with CXXFLAGS;
# passed on the command line, they also replace what an earlier configure left in the cache.
export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build build-release --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
(cd build-release && cpack >/dev/null)
ls build-release/nuvrel_*.deb
