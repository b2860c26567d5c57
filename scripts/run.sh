#!/usr/bin/env bash
# Installs what building and running need, builds Calvera and starts it. Calvera shows a window:
# without a display to show it on, this says so and stops before installing or building anything.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'MESSAGE'
No display found: Calvera is a desktop program and needs a desktop session to show its window.
Run scripts/run.sh from a terminal inside your desktop (X11, or Wayland with XWayland); neither
DISPLAY nor WAYLAND_DISPLAY is set here, as over a plain SSH login. To choose a Qt platform
yourself, set QT_QPA_PLATFORM.
MESSAGE
  exit 1
fi
scripts/install-deps.sh run
cmake --preset default >/dev/null
cmake --build --preset default --target calvera
exec build/default/calvera "$@"
