#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Loads the bash completion into a plain bash, as bash-completion does, and asks
# it for the words a user gets on pressing Tab at the end of each command line.
set -uo pipefail
script=${1:?usage: check-completion.sh COMPLETION_FILE NAMESMITH_EXE}
exe=${2:?usage: check-completion.sh COMPLETION_FILE NAMESMITH_EXE}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The completion calls the program by its name, as once installed.
mkdir "$work/bin" "$work/here"
ln -s "$exe" "$work/bin/namesmith"
export PATH="$work/bin:$PATH"
cd "$work/here" || exit 1
mkdir 照片 dir2
touch 照片.txt -- "--odd"
printf 'old,new\n' >data.csv
printf '旧名称,新名称\na,b\n' >"编码 表.csv"

# shellcheck source=/dev/null
source "$script" || { echo "the completion does not load"; exit 1; }
[[ $(complete -p namesmith) == *_namesmith* ]] || { echo "no completion registered for namesmith"; exit 1; }

fail=0
# expect "WANTED (sorted, ' '-joined)" WORD... : the last word is the one being completed.
expect() {
    local wanted=$1
    shift
    COMP_WORDS=(namesmith "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _namesmith 2>/dev/null
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
    if [[ $got != "$wanted" ]]; then
        echo "namesmith $* <Tab>: got [$got], wanted [$wanted]"
        fail=1
    fi
}

expect "--recursive --regex --repair --replace --replace-part" --re
expect "--case --contains --copy-to --csv" --c
expect "--new-column --no-overwrite --number --number-collisions" --n
expect "auto big5 gb18030 shift-jis" --repair ""
expect "shift-jis" --repair s
expect "lower" -c lo
expect "title" --case = ti                      # --case=ti, split at "="
expect "lower title upper" --case =             # --case=
expect "图片文件" --type 图
expect "全部文件" -R --type 全
expect "dir2 照片" --copy-to ""                # folders only
# Values of options that take several, then options again.
expect "" -n IMG_ 1 ""
expect "" --number IMG_ ""
expect "--apply" -n IMG_ 1 1 --ap
expect "" -r 旧 ""
expect "--apply" -r 旧 新 --ap
expect "" -t ""                                 # a template is typed
expect "" --rows ""
expect "--recursive" --rows 2-10 --rec
# Paths: files and folders; after "--" even a name starting with "-".
expect "照片 照片.txt" 照
expect "data.csv dir2" --apply d
expect "--odd" -- --o
expect "data.csv" -T da
# --sheet offers the sheets of the table given before, a name with a space escaped.
expect "编码\\ 表" --table "编码 表.csv" --sheet ""
expect "data" --show-table data.csv --sheet d
expect "" --sheet ""                            # no table yet

# Every long option of `namesmith --help` is offered.
for opt in $("$exe" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
    COMP_WORDS=(namesmith "$opt")
    COMP_CWORD=1
    COMPREPLY=()
    _namesmith 2>/dev/null
    if ! printf '%s\n' "${COMPREPLY[@]}" | grep -qxF -- "$opt"; then
        echo "namesmith $opt<Tab> does not offer $opt, which --help lists"
        fail=1
    fi
done
[ $fail -eq 0 ] && echo "completion: every case as wanted"
exit $fail
