#!/usr/bin/env bash
# The whole suite several times in a row on a loaded machine: twice as many parallel jobs as
# cores, and a busy loop on every core beside it. A test that fails here is flaky.
# Usage: scripts/stress.sh [runs (5)] [build folder (build)]; the build must be current.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
build=${2:-$top/build}
cores=$(nproc)
export QT_QPA_PLATFORM=offscreen

hogs=()
stop_hogs() { [ ${#hogs[@]} -eq 0 ] || kill "${hogs[@]}" 2>/dev/null || true; }
trap stop_hogs EXIT
for _ in $(seq "$cores"); do
  (while :; do :; done) &
  hogs+=($!)
done

failed=0
for run in $(seq "$runs"); do
  start=$(date +%s)
  if (cd "$build" && ctest -j $((cores * 2)) --timeout 900 --output-on-failure \
        >"$build/stress-$run.log" 2>&1); then
    result=passed
  else
    result=FAILED
    failed=$((failed + 1))
  fi
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  echo "run $run: $result in $(( $(date +%s) - start )) s," \
       "$(grep -E 'tests passed|tests failed' "$build/stress-$run.log" | tail -1)," \
       "load $load"
done
[ "$failed" -eq 0 ]
