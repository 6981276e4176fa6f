#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Signs a Windows file in place with Authenticode (osslsigncode, Debian's), as a release signs
# Nuvrel.exe and its .msi: the key and certificate of the PKCS #12 file NUVREL_SIGN_PKCS12, opened
# with NUVREL_SIGN_PASSWORD, a SHA-256 digest, and, where NUVREL_SIGN_TIMESTAMP names an RFC 3161
# time-stamp server, its time stamp, so that the signature outlives the certificate.
# Usage: sign-windows.sh FILE DESCRIPTION URL (the name and link Windows shows with the signature).
set -euo pipefail
file=$1 description=$2 url=$3
: "${NUVREL_SIGN_PKCS12:?a PKCS #12 file to sign with}" "${NUVREL_SIGN_PASSWORD?its password}"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
stamp=()
[ -n "${NUVREL_SIGN_TIMESTAMP:-}" ] && stamp=(-ts "$NUVREL_SIGN_TIMESTAMP")
# The password through a pipe, not on a command line that any process can read.
osslsigncode sign -pkcs12 "$NUVREL_SIGN_PKCS12" -readpass <(printf '%s' "$NUVREL_SIGN_PASSWORD") \
    -h sha256 -n "$description" -i "$url" "${stamp[@]}" -in "$file" -out "$out/${file##*/}" >/dev/null
mv "$out/${file##*/}" "$file"
