#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes DIR/nuvrel_<upstream version>.orig.tar.xz: this tree as the upstream release, without
# debian/ (the 3.0 (quilt) source package carries it in its own tarball), .git and build trees.
# The same tree gives the same bytes: names sorted, owners and modes made neutral, every time
# that of the latest debian/changelog entry.
set -euo pipefail
out=$(realpath "$1")
cd "$(dirname "$0")/.."
version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
epoch=$(dpkg-parsechangelog -S Timestamp)
tar --create --exclude=./.git --exclude='./build*' --exclude=__pycache__ --exclude=./debian \
    --sort=name --mtime="@$epoch" --clamp-mtime --owner=0 --group=0 --numeric-owner --mode=u+rw,go=rX \
    --pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime \
    --transform="s|^\.|nuvrel-$upstream|" --format=pax . \
    | xz -6 --threads=1 >"$out/nuvrel_$upstream.orig.tar.xz"
echo "$out/nuvrel_$upstream.orig.tar.xz"
