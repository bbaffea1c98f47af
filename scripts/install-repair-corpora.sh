#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what `namesmith-bench repair` makes its names from: every word list
# (w*) and hunspell dictionary Debian has, the Chinese and Japanese
# dictionaries and texts, and the tools that read them. Only for measuring;
# the program and its tests need none of it. `--list` prints the packages.
set -euo pipefail
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
[ "${1:-}" = "--list" ] || $sudo apt-get update -qq

tools=(python3 hunspell-tools opencc libopencc-data mecab-ipadic unicode-data
       fortunes-zh friso-dict edict enamdict)
# Word lists: every w<language> package that installs into /usr/share/dict.
mapfile -t words < <(apt-cache search --names-only '^w[a-z-]+$' | awk '{print $1}' |
  grep -E '^w(american|british|canadian)(-small|-large|-huge|-insane)?$|^w(bulgarian|brazilian|catalan|danish|dutch|esperanto|faroese|french|gaelic|galician-minimos|german-medical|irish|italian|manx|ngerman|norwegian|ogerman|polish|portuguese|spanish|swedish|swiss|ukrainian)$')
# Dictionaries: every hunspell-<language>; myspell-<language> only where no
# hunspell package of that language exists (the two conflict). Of the French
# and German variants one each (they conflict among themselves too).
all=$(apt-cache search --names-only '^(hunspell|myspell)-' | awk '{print $1}' |
  grep -v -E '^hunspell-(tools|dict)')
mapfile -t hunspell < <(echo "$all" | grep '^hunspell-' |
  grep -v -E 'frami$|^hunspell-fr-(revised|comprehensive)$')
myspell=()
for m in $(echo "$all" | grep '^myspell-'); do
  lang=${m#myspell-}
  case "$m" in myspell-fr-gut|myspell-fr|myspell-nb|myspell-nn|myspell-el-gr) continue ;; esac
  echo "$all" | grep -q -x "hunspell-$lang" || myspell+=("$m")
done
pkgs=("${tools[@]}" "${words[@]}" "${hunspell[@]}" "${myspell[@]}")
if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${pkgs[@]}"
  exit 0
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing ${#missing[@]} packages: ${missing[*]}"
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
