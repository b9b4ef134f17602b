#!/usr/bin/env bash
# Installs everything Quillvane needs to build, run and test on Debian 12.
# Non-interactive and idempotent; runs apt-get directly as root, through sudo otherwise.
# It never removes a package: apt-get stops instead.
set -euo pipefail

BUILD_PKGS=(
  g++ cmake ninja-build pkg-config libgtest-dev libbenchmark-dev libgl-dev libfreetype-dev libfontconfig-dev
  libimgui-dev libglfw3-dev libqpdf-dev libstb-dev libtiff-dev libwebp-dev libpng-dev libdeflate-dev libjpeg-dev libcups2-dev
  zlib1g-dev fonts-noto-core fonts-dejavu-core fonts-liberation2
  fonts-material-design-icons-iconfont xclip zenity libfmt-dev nlohmann-json3-dev libicu-dev dpkg-dev libharfbuzz-dev
  libxtst-dev libxdamage-dev
)
TEST_PKGS=(
  xvfb xauth libgl1-mesa-dri xdotool qpdf poppler-utils imagemagick cups cups-client cups-bsd printer-driver-cups-pdf
  mupdf-tools desktop-file-utils xdg-utils shared-mime-info clang-16 libclang-rt-16-dev lintian
)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

want=("${BUILD_PKGS[@]}")
if [[ "${1:-}" == "--with-tests" ]]; then
  want+=("${TEST_PKGS[@]}")
fi

# LibreOffice's core holds the PDFium library the program loads, and its Writer converts Word
# documents. Its packages without a GUI conflict with the full ones of an office suite: either
# kind will do, and a missing one is taken of the kind already there (-nogui on a bare machine).
office=(libreoffice-core-nogui libreoffice-writer-nogui)
installed libreoffice-core && office=(libreoffice-core libreoffice-writer)
installed libreoffice-core || installed libreoffice-core-nogui || want+=("${office[0]}")
installed libreoffice-writer || installed libreoffice-writer-nogui || want+=("${office[1]}")

missing=()
for p in "${want[@]}"; do
  installed "$p" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

as_root=()
[[ $(id -u) -ne 0 ]] && as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends --no-remove "${missing[@]}"
