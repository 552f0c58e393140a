#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: quick when all is present.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config git
  qtbase5-dev qttools5-dev libqt5svg5-dev
  libtomlplusplus-dev libyaml-cpp-dev libspdlog-dev libfmt-dev
  libzip-dev zipcmp libpugixml-dev libxlsxwriter-dev
  libcurl4-openssl-dev libpcre2-dev libcereal-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgif-dev rapidjson-dev
  fonts-noto-cjk xvfb xauth
  python3 python3-openpyxl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
