#!/usr/bin/env bash
# fuzz.sh [short|long [SECONDS]]: builds the libFuzzer targets (fuzz/) with clang in build-fuzz.
#   short (default): each target over its seed corpus as a regression test, then 3 s of fuzzing.
#   long: each target for SECONDS (default 600); new inputs go to build-fuzz/corpus/<name>,
#         crashes to build-fuzz/artifacts/. Add a crash to fuzz/corpus/<name>/ once it is fixed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-short}
seconds=${2:-600}
build="$top/build-fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZAV_FUZZ=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$top/fuzz/lsan.supp
mkdir -p "$build/artifacts"
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] && [ -f "$target" ] || continue
  name=$(basename "$target"); name=${name#fuzz_}
  seeds="$top/fuzz/corpus/$name"
  [ -d "$seeds" ] || { echo "fuzz: no seed corpus fuzz/corpus/$name" >&2; exit 1; }
  options=(-max_len=4000 -timeout=10 -artifact_prefix="$build/artifacts/$name-")
  if [ "$mode" = long ]; then
    mkdir -p "$build/corpus/$name"
    echo "== $name: $seconds s"
    "$target" "${options[@]}" -max_total_time="$seconds" "$build/corpus/$name" "$seeds"
  else
    echo "== $name: seed corpus, then 3 s"
    scratch=$(mktemp -d)   # new inputs of the short run are not kept
    log=$(mktemp)
    if ! "$target" "${options[@]}" -runs=0 "$seeds" >"$log" 2>&1 \
       || ! "$target" "${options[@]}" -max_total_time=3 "$scratch" "$seeds" >>"$log" 2>&1; then
      tail -n 60 "$log"; rm -rf "$scratch" "$log"; exit 1
    fi
    grep '^Done' "$log"
    rm -rf "$scratch" "$log"
  fi
done
