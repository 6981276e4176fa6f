#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian source package and the binary package from debian/ with dpkg-buildpackage, in
# build-release/: nuvrel_<upstream>.orig.tar.xz, nuvrel_<version>.dsc and .debian.tar.xz,
# nuvrel_<version>_<arch>.deb, the .changes, and dpkg-buildpackage's log in nuvrel_<version>_<arch>.build.
# The build runs the Qt Test suites unless DEB_BUILD_OPTIONS has nocheck. The tree is copied first, so that the build leaves the source as it was and its results stay in
# build-release/ (dpkg-buildpackage writes them beside the tree it builds).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

need "${build_packages[@]}" "${package_packages[@]}"

# As many compiler jobs as cores, or as CMAKE_BUILD_PARALLEL_LEVEL says, unless DEB_BUILD_OPTIONS says.
case " ${DEB_BUILD_OPTIONS:-} " in
*" parallel="*) ;;
*) export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" ;;
esac

version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
log=build-release/nuvrel_${version}_$(dpkg --print-architecture).build
rm -rf build-release
mkdir -p "build-release/nuvrel-$upstream"
bash scripts/orig-tarball.sh build-release >/dev/null
tar -c --exclude=./.git --exclude='./build*' --exclude=__pycache__ . | tar -x -C "build-release/nuvrel-$upstream"
# Unsigned: the builder signs, or a distribution's builders do.
(cd "build-release/nuvrel-$upstream" && dpkg-buildpackage -us -uc) >"$log" 2>&1 \
    || { tail -n 60 "$log" >&2; echo "dpkg-buildpackage failed: $log" >&2; exit 1; }
rm -rf "build-release/nuvrel-$upstream"
ls build-release/nuvrel_*
