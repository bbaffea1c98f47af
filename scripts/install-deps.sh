#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages namesmith needs to build, run and test; only those missing.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-translations-l10n qt6-image-formats-plugins libqt6svg6
  libfreexl-dev libxlsxwriter-dev zlib1g-dev libicu-dev libexiv2-dev
  fonts-wqy-microhei python3-xlwt python3-xlrd
  libstaden-read-dev
  libheif-dev libheif-examples python3-biopython  # phone photos; fixtures and their readers
  libtag1-dev libmediainfo-dev  # music tags; videos other than ISO base media
  ffmpeg libimage-exiftool-perl sox lame flac vorbis-tools  # media fixtures and their truth in tests
  desktop-file-utils appstream dpkg-dev
  lintian  # the package check
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
