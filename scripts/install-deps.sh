#!/usr/bin/env bash
# Installs the Debian packages Calvera needs. "scripts/install-deps.sh run" installs what building
# and running the program needs; without an argument (or with "all") the test tools come too:
# clang for the fuzz targets, mingw-w64 and Wine for the Windows runner, Xvfb, poppler for the
# receipt checks. Idempotent: does nothing when everything is present, and runs apt-get update only
# when something is missing.
set -euo pipefail
run_packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-svg-dev qt6-translations-l10n libgl-dev
  libsimdjson-dev libhpdf-dev zlib1g-dev libjemalloc-dev
  libgtest-dev libbenchmark-dev
  fonts-noto-core fonts-noto-cjk
)
test_packages=(
  clang-14 libclang-rt-14-dev
  poppler-utils
  python3 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 xvfb xauth
)
case "${1:-all}" in
  run) packages=("${run_packages[@]}") ;;
  all) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [run|all]" >&2; exit 2 ;;
esac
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
