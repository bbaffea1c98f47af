#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from an existing build directory and looks inside:
# its fields (Depends found from the linked libraries, the maintainer's address,
# the description as the package tools show it) and its files.
set -euo pipefail
build=${1:?usage: check-deb.sh BUILD_DIR}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/namesmith_*.deb)
info=$(dpkg-deb -I "$deb")
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
fail=0
need() { # what, text, pattern
  if ! grep -qE -- "$3" <<<"$2"; then echo "missing in $1: $3"; fail=1; fi
}
need info "$info" '^ Package: namesmith$'
need info "$info" '^ Version: 2\.5'
need info "$info" '^ Architecture: '
for dep in libc6 'libqt6widgets6' 'libqt6gui6' 'libqt6core6' 'libxlsxwriter' \
           'libstdc\+\+6' 'fonts-wqy-microhei' 'libqt6svg6'; do
  need Depends "$(grep '^ Depends:' <<<"$info")" "$dep"
done
for f in usr/bin/namesmith usr/share/applications/namesmith.desktop \
         usr/share/icons/hicolor/scalable/apps/namesmith.svg \
         usr/share/icons/hicolor/16x16/apps/namesmith.png usr/share/icons/hicolor/32x32/apps/namesmith.png \
         usr/share/icons/hicolor/48x48/apps/namesmith.png usr/share/icons/hicolor/256x256/apps/namesmith.png \
         usr/share/metainfo/io.github.namesmith.namesmith.metainfo.xml \
         usr/share/bash-completion/completions/namesmith \
         usr/share/man/man1/namesmith.1.gz usr/share/man/zh_CN/man1/namesmith.1.gz \
         usr/share/doc/namesmith/copyright usr/share/doc/namesmith/changelog.gz \
         usr/share/doc/namesmith/README.md usr/share/doc/namesmith/README.zh-CN.md \
         usr/share/doc/namesmith/docs/formats.md usr/share/doc/namesmith/docs/limits.zh-CN.md; do
  need contents "$files" "^\./$f\$"
done
# "Name <address>", as Debian's tools parse a maintainer.
need Maintainer "$(dpkg-deb -f "$deb" Maintainer)" '^[^<>]+ <[^@<> ]+@[^@<> ]+\.[^@<> ]+>$'
# The summary once, then paragraphs: every further line indented by exactly one
# space (two would be shown verbatim, unfolded).
desc=$(dpkg-deb -f "$deb" Description)
need Description "$(head -n1 <<<"$desc")" '^batch file renamer with a Chinese interface'
if [ "$(grep -c 'batch file renamer' <<<"$desc")" -ne 1 ] || tail -n +2 <<<"$desc" | grep -qv '^ [^ ]'; then
  echo "description not as the package tools show it:"; echo "$desc"; fail=1
fi
need "long description" "$(tail -n +2 <<<"$desc")" '^ NameSmith gathers'
# The copyright in the machine-readable format, under the project's licence;
# the changelog of this very version, compressed.
x=$(mktemp -d "$out/x.XXXX")
dpkg-deb -x "$deb" "$x"
need copyright "$(cat "$x/usr/share/doc/namesmith/copyright")" '^Format: https://www\.debian\.org/doc/packaging-manuals/copyright-format/1\.0/$'
need copyright "$(cat "$x/usr/share/doc/namesmith/copyright")" '^License: GPL-3\+$'
need changelog "$(gzip -dc "$x/usr/share/doc/namesmith/changelog.gz")" "^namesmith \($(dpkg-deb -f "$deb" Version)\) "
need "man page" "$(gzip -dc "$x/usr/share/man/man1/namesmith.1.gz")" '^\.TH NAMESMITH 1'
# Only what the program needs: no tests, benchmark or build tools.
if grep -qE 'tst_|namesmith-bench|namesmith-screenshot|namesmith-rendericon' <<<"$files"; then
  echo "package holds build-only files:"; grep -E 'tst_|bench|screenshot|rendericon' <<<"$files"; fail=1
fi
[ $fail -eq 0 ] || { echo "$info"; echo "$files"; exit 1; }
echo "$(basename "$deb"): $(grep '^ Depends:' <<<"$info")"
