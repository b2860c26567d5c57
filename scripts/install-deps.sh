#!/usr/bin/env bash
# Installs the Debian packages Calvera needs to build, run and test. Idempotent: does nothing when
# everything is present, and runs apt-get update only when something is missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-svg-dev qt6-translations-l10n libgl-dev
  libsimdjson-dev libhpdf-dev libpugixml-dev zlib1g-dev libjemalloc-dev
  libgtest-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  poppler-utils fonts-noto-core fonts-noto-cjk
  python3 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 xvfb xauth
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
