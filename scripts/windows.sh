#!/usr/bin/env bash
# Cross-builds the Windows runner (runner/windows) with mingw-w64, with the stand-in engine and
# plugins, and runs its tests under Wine on a virtual display. The Wine prefix lives in
# build/windows/wine (made on the first run, which takes a little longer); every step is bounded in
# time so that a stuck Wine cannot hold the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/windows
cmake -S runner/windows -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/runner/windows/mingw-toolchain.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${CALVERA_JOBS:-$(nproc)}"

# The Qt engine (runner/windows/qt) needs Qt for Windows, which Debian does not package: its
# Windows half is checked against this machine's Qt headers with the Windows compiler, syntax only
# (the Linux build compiles and tests the platform-neutral half against the application library).
if qt_flags=$(pkg-config --cflags Qt6Widgets 2>/dev/null); then
  for source in runner/windows/qt/*.cpp; do
    # shellcheck disable=SC2086
    x86_64-w64-mingw32-g++-posix -std=c++20 -fsyntax-only -Wall -Wextra -Werror -Wno-attributes \
      -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0A00 -DCALVERA_ENGINE_BUILD \
      $qt_flags -Irunner/windows/qt -Irunner/windows/engine -Irunner/windows/runner -Iapp "$source"
  done
fi

wine=$(command -v wine64 || command -v wine || true)
if [ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ]; then wine=/usr/lib/wine/wine64; fi
if [ -z "$wine" ]; then
  echo "Wine is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
wineserver=$(command -v wineserver64 || command -v wineserver || echo "$(dirname "$wine")/wineserver")
export WINEPREFIX="$PWD/$build/wine"
export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko installers: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# Runs a command on a virtual display of its own, for at most $1 seconds; Wine's server is ended
# before the display goes.
run_in_display() {
  timeout --kill-after=10 "$1" xvfb-run --auto-servernum --server-args="-screen 0 2560x1600x24 -nolisten tcp" \
    bash -c "$2; code=\$?; '$wineserver' -k 2>/dev/null; exit \$code"
  local code=$?
  "$wineserver" -k 2>/dev/null || true
  return $code
}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "making the Wine prefix (first run only)"
  run_in_display 300 "'$wine' wineboot --init >'$build/wineboot.log' 2>&1; '$wineserver' -w" || {
    echo "the Wine prefix could not be made (log: $build/wineboot.log)" >&2
    exit 1
  }
fi
echo "running the Windows runner's tests under Wine"
log=$build/runner_tests.log
status=0
run_in_display 300 "'$wine' '$build/bin/runner_tests.exe' ${1:-} >'$log' 2>&1" || status=$?
cat "$log"
if [ "$status" -ne 0 ]; then
  echo "the Windows runner's tests failed (exit code $status; log: $log)" >&2
  exit 1
fi
