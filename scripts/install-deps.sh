#!/usr/bin/env bash
# Installs the Debian packages that tarvel needs to build, run and test,
# and only those that are missing. Does nothing when everything is there.
set -euo pipefail

BUILD_PACKAGES=(g++ cmake ninja-build pkgconf qtbase5-dev libqt5opengl5-dev
    qttools5-dev qttools5-dev-tools liblcms2-dev libtiff-dev libraw-dev
    libtinyxml-dev libglu1-mesa-dev libx11-dev libgtest-dev libbenchmark-dev
    qtkeychain-qt5-dev libjpeg-dev zlib1g-dev libssl-dev libxxhash-dev)
RUN_PACKAGES=(xvfb xauth libgl1-mesa-dri fonts-dejavu-core qttranslations5-l10n
    ghostscript libimage-exiftool-perl libtiff-tools icc-profiles-free
    colord-data argyll-ref dbus-daemon locales liblcms2-utils libsecret-1-0
    gnome-keyring libjpeg-turbo-progs)
# Real photographs for the benchmarks of a shown photograph.
BENCH_PACKAGES=(mate-backgrounds)

missing=()
for pkg in "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

SUDO=()
if [[ $(id -u) -ne 0 ]]; then
    SUDO=(sudo)
fi
echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
