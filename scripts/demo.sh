#!/usr/bin/env bash
# The demo: ctlupdate updating a simulated controller. With a display the window opens and the
# user presses Start; without one the demo drives the window itself and prints the log.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" "$top/build"
export ZAVSIM="$top/build/tools/zavsim/zavsim"
export ZAV_DFU_STANDIN="$top/build/tools/zavsim/dfu-standin"
export ZAV_DEMO_OUT="${ZAV_DEMO_OUT:-$top/build}"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${1:-}" != "--auto" ]; then
  exec "$top/build/tools/demo/zavdemo"
fi
QT_QPA_PLATFORM=offscreen exec "$top/build/tools/demo/zavdemo" --auto
