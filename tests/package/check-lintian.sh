#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from an existing build directory and has lintian,
# the distribution's own package checker, look at it: no error, no warning.
set -euo pipefail
build=${1:?usage: check-lintian.sh BUILD_DIR [LINTIAN]}
lintian=${2:-lintian}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/namesmith_*.deb)
# Info tags are shown too; only errors and warnings fail.
rc=0
"$lintian" --fail-on error,warning --display-info --tag-display-limit 0 "$deb" >"$out/lintian.log" 2>&1 || rc=$?
grep -v 'running with root privileges is not recommended' "$out/lintian.log" || true
[ "$rc" -eq 0 ] || { echo "lintian found errors or warnings in $(basename "$deb")"; exit 1; }
echo "$(basename "$deb"): lintian clean"
