#!/usr/bin/env bash
# Builds and runs the whole suite twice: a normal build, then one with ASan and UBSan (without
# the tests labelled waits).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
jobs=$(( $(nproc) * 2 ))
export QT_QPA_PLATFORM=offscreen
"$top/scripts/build.sh" "$top/build"
(cd "$top/build" && ctest --output-on-failure -j "$jobs" --timeout 900)
"$top/scripts/build.sh" "$top/build-asan" -DZAV_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The real waits of the label waits run once, in the normal build: their roads are taken by
# quicker tests here too.
(cd "$top/build-asan" && ctest --output-on-failure -j "$jobs" --timeout 900 -LE waits)
# The fuzz targets over their seed corpora, then briefly (a few seconds each).
"$top/scripts/fuzz.sh"
