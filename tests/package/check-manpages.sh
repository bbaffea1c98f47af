#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Formats both manual pages as man(1) shows them and checks that each explains
# every option `namesmith --help` lists, and that groff has nothing to say but
# the line breaks a narrow terminal forces on Chinese text.
set -uo pipefail
exe=${1:?usage: check-manpages.sh NAMESMITH_EXE SOURCE_DIR}
src=${2:?usage: check-manpages.sh NAMESMITH_EXE SOURCE_DIR}
# man comes with lintian (scripts/install-deps.sh); without it, skip.
command -v man >/dev/null || { echo "man is not installed: skipped"; exit 77; }
fail=0
options=$("$exe" --help | grep -oE -- '(^|[ ,])--?[a-zA-Z][a-z-]*' | sed 's/^[ ,]*//' | sort -u)
[ "$(wc -l <<<"$options")" -ge 5 ] || { echo "namesmith --help lists too few options:"; echo "$options"; exit 1; }
for page in "$src/docs/namesmith.1" "$src/docs/namesmith.zh_CN.1"; do
    shown=$(LC_ALL=C.UTF-8 MANWIDTH=100 man -E UTF-8 -l "$page" 2>/dev/null)
    [ -n "$shown" ] || { echo "$page: man shows nothing"; fail=1; continue; }
    # Each option as the start of an entry or in the text, whole.
    for opt in $options; do
        if ! grep -qE -- "(^|[^a-z-])${opt}([^a-z-]|$)" <<<"$shown"; then
            echo "$(basename "$page"): no word of $opt"
            fail=1
        fi
    done
    warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null |
               grep -vE "can't break line|cannot adjust line")
    if [ -n "$warnings" ]; then
        echo "$(basename "$page"): groff says:"
        echo "$warnings"
        fail=1
    fi
done
[ $fail -eq 0 ] && echo "manual pages: every option of --help explained, groff quiet"
exit $fail
