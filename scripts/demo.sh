#!/usr/bin/env bash
# The demo: an updater against the simulator. The first argument names the program (ctlupdate,
# the default, sensorupdate or kelvoupdate); --auto may follow. With a display the window opens
# and the user presses Start; without one (or with --auto) the demo drives the window itself and
# prints the log.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
program=ctlupdate
case "${1:-}" in -*|"") ;; *) program=$1; shift ;; esac
case "$program" in
  ctlupdate) demo=zavdemo ;;
  sensorupdate) demo=sensordemo ;;
  kelvoupdate) demo=kelvodemo ;;
  *) echo "usage: $0 [ctlupdate|sensorupdate|kelvoupdate] [--auto]" >&2; exit 2 ;;
esac
"$top/scripts/setup.sh"
"$top/scripts/build.sh" "$top/build"
export ZAVSIM="$top/build/tools/zavsim/zavsim"
export ZAV_DFU_STANDIN="$top/build/tools/zavsim/dfu-standin"
export ZAV_DEMO_OUT="${ZAV_DEMO_OUT:-$top/build}"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${1:-}" != "--auto" ]; then
  exec "$top/build/tools/demo/$demo"
fi
QT_QPA_PLATFORM=offscreen exec "$top/build/tools/demo/$demo" --auto
