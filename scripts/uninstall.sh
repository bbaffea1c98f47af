#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Removes exactly the files one `cmake --install` put in place, as its
# install_manifest.txt lists them, and then the program's own folders that are
# left empty (a folder named like the program, and folders inside it).
# Nothing else is touched.
# DESTDIR, as given to that install, is put in front of every listed path.
set -euo pipefail
manifest=${1:?usage: uninstall.sh install_manifest.txt}
removed=0
dirs=()
while IFS= read -r f || [ -n "$f" ]; do
  [ -n "$f" ] || continue
  f="${DESTDIR:-}$f"
  if [ -e "$f" ] || [ -L "$f" ]; then
    rm -f -- "$f"
    removed=$((removed + 1))
  fi
  dirs+=("$(dirname -- "$f")")
done <"$manifest"
[ ${#dirs[@]} -eq 0 ] || printf '%s\n' "${dirs[@]}" | sort -ru | while IFS= read -r d; do
  while :; do
    case "$d" in
      */*namesmith*) rmdir --ignore-fail-on-non-empty -- "$d" 2>/dev/null || true ;;
      *) break ;;
    esac
    d=$(dirname -- "$d")
  done
done
echo "removed $removed files"
