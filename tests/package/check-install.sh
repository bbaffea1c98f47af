#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a build into a scratch prefix and removes it again through the
# manifest: every installed file goes, nothing of the program is left behind.
set -euo pipefail
build=${1:?usage: check-install.sh BUILD_DIR SOURCE_DIR}
src=${2:?usage: check-install.sh BUILD_DIR SOURCE_DIR}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
manifest="$root/install_manifest.txt"
DESTDIR="$root/dest" cmake --install "$build" --prefix /opt/ns >"$root/install.log"
cp "$build/install_manifest.txt" "$manifest"
count=$(wc -l <"$manifest")
[ "$count" -ge 10 ] || { echo "only $count files installed"; cat "$manifest"; exit 1; }
grep -q "/opt/ns/bin/namesmith$" "$manifest" || { echo "no program in the manifest"; exit 1; }
grep -q "/opt/ns/share/bash-completion/completions/namesmith$" "$manifest" || { echo "no bash completion in the manifest"; exit 1; }
# Something of someone else's in a shared folder must survive.
mkdir -p "$root/dest/opt/ns/share/applications"
touch "$root/dest/opt/ns/share/applications/other.desktop"
DESTDIR="$root/dest" bash "$src/scripts/uninstall.sh" "$manifest" >/dev/null
left=$(find "$root/dest" -type f ! -name other.desktop)
[ -z "$left" ] || { echo "left behind:"; echo "$left"; exit 1; }
[ -f "$root/dest/opt/ns/share/applications/other.desktop" ] || { echo "removed a file it did not install"; exit 1; }
[ ! -e "$root/dest/opt/ns/share/doc/namesmith" ] || { echo "doc folder left behind"; exit 1; }
echo "installed and removed $count files"
